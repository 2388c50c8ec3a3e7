#include "TerminalText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace fnd {
namespace {

struct PrintableCase {
    const char* name;
    std::string text;
    std::string printed;
};

// Printed as words in test listings and failures (never as the raw bytes the cases hold).
void PrintTo(const PrintableCase& c, std::ostream* os) { *os << c.name; }

class TerminalTextPrintableTest : public ::testing::TestWithParam<PrintableCase> {};

// Every character a terminal acts on instead of printing shows as an escape; what it prints stays as
// it is; damaged UTF-8 leaves nothing but replacement characters, so no byte of it reaches the
// terminal as a control of its own.
TEST_P(TerminalTextPrintableTest, ShowsWhatATerminalWouldActOnAsAVisibleEscape) {
    EXPECT_EQ(TerminalText::printable(GetParam().text), GetParam().printed);
}

const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    CharacterClasses, TerminalTextPrintableTest,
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
        PrintableCase{"AReplacementCharacterOfTheText", "a\xef\xbf\xbd", "a\xef\xbf\xbd"},
        PrintableCase{"ALoneC1Byte", "\x9b" "31m", kReplacement + "31m"},
        PrintableCase{"AnOverlongEscape", "\xc0\x9b", kReplacement + kReplacement},
        PrintableCase{"AnOverlongC1", "\xe0\x82\x9b", kReplacement + kReplacement + kReplacement},
        PrintableCase{"ACharacterCutShort", "ab\xe4\xbb", "ab" + kReplacement + kReplacement}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fnd
