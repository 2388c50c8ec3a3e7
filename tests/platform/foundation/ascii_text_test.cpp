#include "AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fnd::AsciiText;
constexpr std::size_t npos = std::string_view::npos;

TEST(AsciiTextTest, FindsWordsWithoutRegardToTheCaseOfAsciiLetters) {
    struct Case {
        const char* name;
        std::string text;
        std::string word;
        std::size_t from;
        std::size_t found;
    };
    const std::vector<Case> cases = {
        {"capitals", "<HTML><META http-equiv>", "<meta", 0, 6},
        {"from a later place", "url=a url=b", "URL=", 1, 6},
        {"not before the start", "url=a", "url=", 1, npos},
        {"cut short at the end", "a <scrip", "<script", 0, npos},
        {"other bytes as they are", "\xC3\xA9t\xC3\x89T", "\xC3\x89t", 0, 3},
        {"no folding outside ASCII", "\xC3\xA9", "\xC3\x89", 0, npos},
        {"a NUL is a byte", std::string("a\0b", 3), std::string("\0B", 2), 0, 1},
        {"from past the end", "abc", "c", 4, npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AsciiText::findWord(c.text, c.word, c.from), c.found);
        if (c.found != npos) {
            EXPECT_TRUE(AsciiText::hasWordAt(c.text, c.found, c.word));
        }
    }
    EXPECT_FALSE(AsciiText::hasWordAt("abc", 5, ""));
}

TEST(AsciiTextTest, BlanksAreTheSixOfRegularExpressions) {
    std::string blanks;
    for (int c = 0; c < 256; ++c) {
        if (AsciiText::isSpace(static_cast<char>(c))) blanks += static_cast<char>(c);
    }
    EXPECT_EQ(blanks, "\t\n\v\f\r ");
    const std::string text = "ab \t\r\n\v\fcd";
    EXPECT_EQ(AsciiText::nonSpacesEnd(text, 0), 2u);
    EXPECT_EQ(AsciiText::spacesEnd(text, 2), 8u);
    EXPECT_EQ(AsciiText::spacesEnd(text, 8), 8u);
    EXPECT_EQ(AsciiText::nonSpacesEnd(text, 8), text.size());
}

}  // namespace
