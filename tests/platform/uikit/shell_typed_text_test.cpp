#include "sample_screens.h"
#include "ui_test_support.h"

#include "DescriptorOutput.h"
#include "Shell.h"

#include "TerminalPerson.h"
#include "TerminalScreen.h"

#include <gmock/gmock.h>

#include <pty.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The roads a command line takes to the shell.
enum class Road { Script, Pipe, Terminal };

const char* nameOf(Road road) {
    switch (road) {
        case Road::Script: return "FromAScript";
        case Road::Pipe: return "FromAPipe";
        case Road::Terminal: return "AtATerminal";
    }
    return "?";
}

void PrintTo(Road road, std::ostream* os) { *os << nameOf(road); }

// The lines of `output` that start with `prefix`, in order.
std::vector<std::string> linesStarting(const std::string& output, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

// A form with one text field "帐号", driven by the shell from a script, a pipe or a terminal a
// person types at.
class ShellTypedTextTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto screen = std::make_shared<RecordingScreen>("表单");
        show(std::make_shared<NavigationController>(screen));
        field = std::make_shared<TextField>(Rect{20, 20, 280, 31});
        field->setPlaceholder("帐号");
        screen->view()->addSubview(field);
        driver.settle();
    }

    // Runs the shell on `lines`, each ended by a line feed (by Return at a terminal); what the
    // shell printed.
    std::string run(Road road, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + (road == Road::Terminal ? "\r" : "\n");
        std::ostringstream out;
        Shell shell(out);
        if (road == Road::Script) {
            std::istringstream script(text);
            EXPECT_EQ(shell.runScript(script), 0);
        } else if (road == Road::Pipe) {
            int ends[2];
            EXPECT_EQ(::pipe(ends), 0);
            EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(ends[1]);
            EXPECT_EQ(shell.runInteractive(ends[0]), 0);
            ::close(ends[0]);
        } else {
            return runAtATerminal(text + "\x04");
        }
        return out.str();
    }

    std::shared_ptr<TextField> field;

private:
    // A person types `keys` once the first screen and the prompt show; the rows the terminal showed.
    std::string runAtATerminal(const std::string& keys) {
        int master = -1;
        int terminal = -1;
        EXPECT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
        test_support::TerminalPerson person(master, {{"=== 表单 ===", ""}, {"> ", keys}});
        {
            DescriptorOutput output(terminal);
            std::ostream screen(&output);
            Shell shell(screen);
            EXPECT_EQ(shell.runTerminal(terminal), 0);
        }
        ::close(terminal);
        person.finish();
        EXPECT_THAT(person.missed(), IsEmpty()) << person.shown();
        std::string rows;
        for (const std::string& row : test_support::TerminalScreen(person.shown()).rows()) rows += row + "\n";
        return rows;
    }
};

struct TypedCase {
    const char* name;
    std::vector<std::string> lines;
    std::string text;                    // the field's text at the end
    std::string shown;                   // what the screen shows of the field then
    std::vector<std::string> refusals;  // the lines "! ..."
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class ShellTypedTextRoadTest : public ShellTypedTextTest,
                               public ::testing::WithParamInterface<std::tuple<TypedCase, Road>> {};

// The text of "type" is all that follows "type " or "= " up to the line's end, spaces included:
// "type FIELD =" with nothing after it, or only the separator's space, empties the field; the
// other commands leave out the blanks around their words; "type" without a text is refused. On
// every road a line takes to the shell.
TEST_P(ShellTypedTextRoadTest, TheTextIsTakenAsTypedUpToTheLinesEnd) {
    const auto& [c, road] = GetParam();

    const std::string output = run(road, c.lines);

    EXPECT_EQ(field->text(), c.text);
    EXPECT_THAT(output, HasSubstr(c.shown));
    EXPECT_THAT(linesStarting(output, "! "), ElementsAreArray(c.refusals)) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShellTypedTextRoadTest,
    ::testing::Combine(
        ::testing::Values(
            TypedCase{"NothingAfterTheEqualsEmptiesTheField", {"type 帐号 = 123", "type 帐号 ="}, "", "{(帐号)|}", {}},
            TypedCase{"TheSeparatorsSpaceAloneEmptiesTheField", {"type 帐号 = 123", "type 帐号 = "}, "", "{(帐号)|}", {}},
            TypedCase{"SpacesAroundTheTextAreTyped", {"type 帐号 = 123", "type 帐号 =  ab  "}, " ab  ", "{ ab  |}", {}},
            TypedCase{"SpacesTypedIntoTheFocusAreTyped", {"type 帐号 = x", "type  ab "}, "x ab ", "{x ab |}", {}},
            TypedCase{"ACarriageReturnBeforeTheLineFeedIsNoText", {"type 帐号 = ab \r"}, "ab ", "{ab |}", {}},
            TypedCase{"OtherCommandsLeaveOutTheirBlanks", {"type 帐号 = ab", "  tap 帐号  ", "  type  c"}, "ab c",
                      "{ab c|}", {}},
            TypedCase{"TypeWithoutATextIsRefused",
                      {"type 帐号 = ab", "type", "type "},
                      "ab",
                      "{ab|}",
                      {"! type needs TEXT", "! type needs TEXT"}}),
        ::testing::Values(Road::Script, Road::Pipe, Road::Terminal)),
    [](const ::testing::TestParamInfo<std::tuple<TypedCase, Road>>& info) {
        return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
    });

// A script echoes each command as it runs: the text of "type" with its spaces, up to the line's end;
// any other command without the blanks around it.
TEST_F(ShellTypedTextTest, AScriptEchoesTheTypedTextAsItRuns) {
    const std::string output = run(Road::Script, {"type 帐号 =  ab  \r", "  tap 帐号  \r", "type 帐号 ="});

    EXPECT_THAT(linesStarting(output, "> "), ElementsAreArray({"> type 帐号 =  ab  ", "> tap 帐号", "> type 帐号 ="}));
}

}  // namespace
}  // namespace ui::testing
