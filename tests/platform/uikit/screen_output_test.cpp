#include "ScreenOutput.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace ui::testing {
namespace {

struct PrintableCase {
    const char* name;
    std::string text;
    std::string printed;
};

// Printed as words in test listings and failures (never as the raw bytes the cases hold).
void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

class ScreenOutputPrintableTest : public ::testing::TestWithParam<PrintableCase> {};

// Every character a terminal acts on instead of printing shows as an escape; what it prints stays as
// it is; damaged UTF-8 leaves nothing but replacement characters, so no byte of it reaches the
// terminal as a control of its own.
TEST_P(ScreenOutputPrintableTest, ShowsWhatATerminalWouldActOnAsAVisibleEscape) {
    EXPECT_EQ(ScreenOutput::printable(GetParam().text), GetParam().printed);
}

const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    CharacterClasses, ScreenOutputPrintableTest,
    ::testing::Values(
        PrintableCase{"PrintableTextTabAndLineFeed", "今日免费上网 ok\t•…⊖\n", "今日免费上网 ok\t•…⊖\n"},
        PrintableCase{"TitleAndClearSequences", "\x1b]0;pwned\x07\x1b[2J", "\\u001b]0;pwned\\u0007\\u001b[2J"},
        PrintableCase{"OtherC0Controls", std::string("a\0b\rc\bd\x0b\x0c\x1f", 10),
                      "a\\u0000b\\u000dc\\u0008d\\u000b\\u000c\\u001f"},
        PrintableCase{"Delete", "x\x7fy", "x\\u007fy"},
        PrintableCase{"C1Controls", "\xc2\x80\xc2\x85\xc2\x9b" "31m\xc2\x9f", "\\u0080\\u0085\\u009b31m\\u009f"},
        PrintableCase{"BidirectionalEmbeddingsAndOverrides", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae",
                      "\\u202a\\u202b\\u202c\\u202d\\u202e"},
        PrintableCase{"BidirectionalIsolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
                      "\\u2066\\u2067\\u2068\\u2069"},
        PrintableCase{"NeighboursOfTheBidirectionalControls", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
                      "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        PrintableCase{"ALoneC1Byte", "\x9b" "31m", kReplacement + "31m"},
        PrintableCase{"AnOverlongEscape", "\xc0\x9b", kReplacement + kReplacement},
        PrintableCase{"AnOverlongC1", "\xe0\x82\x9b", kReplacement + kReplacement + kReplacement},
        PrintableCase{"ACharacterCutShort", "ab\xe4\xbb", "ab" + kReplacement + kReplacement}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream buffer that takes `room` bytes and refuses the rest, and fails its flushes once full.
class FillingBuffer : public std::stringbuf {
public:
    explicit FillingBuffer(std::size_t room) : room_(room) {}

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const auto taken = std::min<std::streamsize>(count, static_cast<std::streamsize>(room_));
        room_ -= static_cast<std::size_t>(taken);
        return std::stringbuf::xsputn(bytes, taken);
    }
    int sync() override { return room_ == 0 ? -1 : 0; }

private:
    std::size_t room_;
};

// A stream writing through it hands each line on once it is complete (a control written apart from
// its line shows all the same), the rest at a flush; a target that refuses a write makes the stream
// fail, as it would without the screen output between them.
TEST(ScreenOutputTest, AStreamWritingThroughItHandsOnLinesAndFailsWithItsTarget) {
    std::stringbuf target;
    ScreenOutput output(target);
    std::ostream out(&output);
    out << "> tap " << '\x1b' << "[31m";
    EXPECT_EQ(target.str(), "");
    out << "\n! no view\n" << "\xc2\x9b" << std::flush;
    EXPECT_EQ(target.str(), "> tap \\u001b[31m\n! no view\n\\u009b");
    EXPECT_TRUE(out.good());

    FillingBuffer full(8);
    ScreenOutput refused(full);
    std::ostream lost(&refused);
    lost << "a screen longer than the room\n";
    EXPECT_TRUE(lost.bad());
    std::ostream flushed(&refused);
    flushed << "x" << std::flush;
    EXPECT_TRUE(flushed.bad());
}

}  // namespace
}  // namespace ui::testing
