#include "sample_screens.h"
#include "ui_test_support.h"

#include "Shell.h"

#include "RectEdge.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "ScrollView.h"
#include "ScrollViewDelegate.h"
#include "TextField.h"

#include <gmock/gmock.h>

#include <unistd.h>

#include <sstream>
#include <string>

namespace ui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A screen of long actions: a text input "内容", a list identified "endless" that loads more each
// time a swipe ends, for ever, and a pan from the left screen edge. It counts what each takes (a
// character typed, a swipe, a move of the finger), and at the second the person types "quit" on
// the shell's input.
class SteppingScreen : public RecordingScreen, public ScrollViewDelegate {
public:
    explicit SteppingScreen(int input) : RecordingScreen("步骤"), input_(input) {}
    ~SteppingScreen() override {
        if (list) list->setDelegate(nullptr);
    }
    void viewDidLoad() override {
        field = std::make_shared<TextField>(Rect{20, 20, 280, 31});
        field->setPlaceholder("内容");
        field->addTarget(ControlEvent::EditingChanged, [this](Control&) { step(); });
        view()->addSubview(field);
        list = std::make_shared<ScrollView>(Rect{0, 120, 320, 300});
        list->setAccessibilityIdentifier("endless");
        list->setContentSize({320, 1000});
        list->setDelegate(this);
        view()->addSubview(list);
        auto edge = std::make_shared<ScreenEdgePanGestureRecognizer>([this](GestureRecognizer& pan) {
            if (pan.state() == GestureRecognizer::State::Began || pan.state() == GestureRecognizer::State::Changed) {
                step();
            }
        });
        edge->setEdges(RectEdge::Left);
        view()->addGestureRecognizer(edge);
    }
    void scrollViewWillBeginDragging(ScrollView&) override { step(); }
    void scrollViewDidEndDragging(ScrollView& view, bool) override {
        view.setContentSize({320, view.contentSize().height + 300});
    }

    std::shared_ptr<TextField> field;
    std::shared_ptr<ScrollView> list;
    int steps = 0;

private:
    void step() {
        if (++steps == 2) {
            EXPECT_EQ(::write(input_, "quit\n", 5), 5);
        }
    }
    int input_;
};

struct StepCase {
    const char* name;
    std::string command;
    int steps;  // those taken: the characters of the first piece typed, else the first two
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class ShellTypedQuitTest : public UiTest, public ::testing::WithParamInterface<StepCase> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(::pipe(ends_), 0);
        screen = std::make_shared<SteppingScreen>(ends_[1]);
        show(screen);
    }
    void TearDown() override {
        ::close(ends_[0]);
        ::close(ends_[1]);
        UiTest::TearDown();
    }
    int input() const { return ends_[0]; }
    void typeOnInput(const std::string& text) {
        ASSERT_EQ(::write(ends_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    std::shared_ptr<SteppingScreen> screen;

private:
    int ends_[2] = {-1, -1};
};

// A "quit" a person types while a long text is typed, many pages are scrolled or a long swipe
// moves stops it before its next step (a piece of the text, a swipe, a move of the finger), as a
// quit signal does, and ends the shell.
TEST_P(ShellTypedQuitTest, AQuitTypedDuringALongActionStopsItBeforeItsNextStep) {
    std::ostringstream out;
    Shell shell(out);
    int quittings = 0;
    typeOnInput(GetParam().command + "\n");

    EXPECT_EQ(shell.runInteractive(input(), [&quittings] { ++quittings; }), 0);

    EXPECT_EQ(screen->steps, GetParam().steps);
    EXPECT_EQ(quittings, 1);
    EXPECT_THAT(out.str(), Not(HasSubstr("unknown command"))) << out.str();
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ShellTypedQuitTest,
    ::testing::Values(StepCase{"ALongText", "type 内容 = " + std::string(3 * Driver::kTypingPiece, '1'),
                               static_cast<int>(Driver::kTypingPiece)},
                      StepCase{"ManyPages", "scroll 1000 #endless", 2},
                      StepCase{"ALongSwipe", "swipe 0.1 0.2 0.3 0.4 0.5", 2}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui::testing
