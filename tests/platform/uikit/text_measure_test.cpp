#include "Label.h"
#include "TextMeasure.h"
#include "Unicode.h"
#include "Utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace ui {
namespace {

using ::testing::ElementsAre;

struct WidthCase {
    const char* text;
    double size;
    double width;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const WidthCase& c, std::ostream* os) { *os << "\"" << c.text << "\" at " << c.size; }

class TextWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TextWidth, CountsWideCharactersOneEmAndOthersHalf) {
    const WidthCase& c = GetParam();
    EXPECT_DOUBLE_EQ(TextMeasure::width(c.text, Font::systemFontOfSize(c.size)), c.width);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextWidth,
                         ::testing::Values(WidthCase{"", 17, 0}, WidthCase{"abc", 10, 15}, WidthCase{"确定", 16, 32},
                                           WidthCase{"网络无连接，请检查您的网络", 13, 169},
                                           WidthCase{"Skarvent视讯", 14, 8 * 7 + 2 * 14}, WidthCase{"a\nb", 10, 10}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return "case" + std::to_string(info.index); });

TEST(TextMeasure, WrapsBetweenWordsAndBeforeWideCharacters) {
    Font font = Font::systemFontOfSize(10);
    EXPECT_THAT(TextMeasure::lines("hello world again", font, 50), ElementsAre("hello", "world", "again"));
    EXPECT_THAT(TextMeasure::lines("一二三四五六七", font, 30), ElementsAre("一二三", "四五六", "七"));
    EXPECT_THAT(TextMeasure::lines("abcdefghijklmnop", font, 40), ElementsAre("abcdefgh", "ijklmnop"));
    EXPECT_THAT(TextMeasure::lines("第一行\n第二行", font, 0), ElementsAre("第一行", "第二行"));
}

TEST(TextMeasure, SizesRoundUpAndStopAtTheLineLimit) {
    Font font = Font::systemFontOfSize(16);
    std::string text = "系统已免费赠送您十分钟时长卡，请手动连接后畅享网络";  // 25 wide characters
    EXPECT_EQ(TextMeasure::size(text, font, {270, 0}), (Size{256, 39}));  // 16 a line, 2 lines of 19.2
    EXPECT_EQ(TextMeasure::size(text, font, {270, 0}, 1), (Size{256, 20}));
    EXPECT_EQ(TextMeasure::size("", font, {270, 0}), (Size{0, 0}));
    Label label(Rect{0, 0, 260, 40});
    label.setFont(Font::boldSystemFontOfSize(13));
    label.setText("网络无连接，请检查您的网络");
    label.sizeToFit();
    EXPECT_EQ(label.frame().size, (Size{169, 16}));
}

TEST(Unicode, ReplacesRangesInUtf16Units) {
    EXPECT_EQ(Unicode::utf16Length("a确😀"), 4u);
    EXPECT_EQ(Unicode::replace("abc", {1, 1}, "确"), "a确c");
    EXPECT_EQ(Unicode::replace("a😀c", {1, 2}, ""), "ac");
    EXPECT_EQ(Unicode::replace("a😀c", {2, 1}, "x"), "axc");  // half a pair takes the whole character
    EXPECT_EQ(Unicode::replace("ab", {5, 0}, "c"), "abc");
    EXPECT_THAT(Unicode::characters("确a"), ElementsAre("确", "a"));
}

// Text fields and labels read what a reply or a person gave them as the rest of the program does:
// no overlong form turns into the character it spells (an overlong "/" stays no slash), and what
// they write back is valid UTF-8.
TEST(Unicode, ReadsInvalidBytesAsTheRestOfTheProgramDoes) {
    constexpr char32_t bad = fnd::Utf8::kReplacementCharacter;
    const struct {
        const char* name;
        std::string bytes;
        std::vector<char32_t> codePoints;
    } cases[] = {
        {"an overlong slash", "a\xC0\xAF", {U'a', bad, bad}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {bad, bad, bad}},
        {"an encoded surrogate", "\xED\xA0\x80确", {bad, bad, bad, 0x786E}},
        {"a value past U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
        {"a character cut short before ASCII", "\xE5\x85" "b", {bad, bad, U'b'}},
        {"a five-byte lead", "\xF8\x88", {bad, bad}},
        {"the last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unicode::codePoints(c.bytes), c.codePoints);
        std::size_t units = 0;
        for (char32_t cp : c.codePoints) units += cp > 0xFFFF ? 2 : 1;
        EXPECT_EQ(Unicode::utf16Length(c.bytes), units);
        std::string shown;
        for (const std::string& character : Unicode::characters(c.bytes)) shown += character;
        EXPECT_TRUE(fnd::Utf8::isValid(shown));
        EXPECT_TRUE(fnd::Utf8::isValid(Unicode::replace(c.bytes, {0, 0}, "x")));
    }
    // What no valid text holds is never written out either.
    for (const char32_t outside : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}})
        EXPECT_EQ(Unicode::encode(outside), "\xEF\xBF\xBD") << std::hex << static_cast<unsigned long>(outside);

    // A megabyte of values past U+10FFFF: one replacement a byte, in one pass.
    std::string hostile;
    while (hostile.size() < (1u << 20)) hostile += "\xF4\x90\x80\x80";
    EXPECT_EQ(Unicode::utf16Length(hostile), hostile.size());
}

}  // namespace
}  // namespace ui
