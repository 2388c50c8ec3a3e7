#include "Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fnd::Utf8;

// The byte that decides is put at each place of an eight-byte word by the ASCII runs around it.
TEST(Utf8Test, AcceptsStrictUtf8Only) {
    const std::string run = "0123456789abcdef";
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii", run + run + "\r\n", true},
        {"two-byte character after a run", run + "\xC3\xA9", true},
        {"three-byte character inside runs", run + "\xE4\xB8\xAD" + run, true},
        {"four-byte character at the ninth byte", run.substr(0, 8) + "\xF0\x9F\x98\x80", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"stray continuation byte after a run", run + "\x80" + run, false},
        {"invalid byte at the sixteenth byte", run.substr(0, 15) + "\xFF", false},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"character cut short at the end", run + "\xE4\xB8", false},
        {"lead followed by ASCII", "\xC3" + run, false},
        {"overlong slash after a run", run + "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"surrogate after a run", run + "\xED\xA0\x80", false},
        {"above U+10FFFF after a run", run + "\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8::isValid(c.bytes), c.valid) << c.name;
}

// Each byte that does not start a valid character becomes one U+FFFD on its own, so a damaged
// sequence costs as many replacements as it has bytes and never hides the character after it.
TEST(Utf8Test, NextGivesCodePointsAndReplacesEachBadByte) {
    constexpr char32_t bad = Utf8::kReplacementCharacter;
    const struct {
        const char* name;
        std::string bytes;
        std::vector<char32_t> codePoints;
    } cases[] = {
        {"ascii", "a1", {U'a', U'1'}},
        {"one of each length", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", {0xE9, 0x4E2D, 0x1F600}},
        {"a stray continuation byte", "a\x80" "b", {U'a', bad, U'b'}},
        {"a character cut short at the end", "ab\xE5\x85", {U'a', U'b', bad, bad}},
        {"a lead followed by ASCII", "\xE5" "a", {bad, U'a'}},
        {"an overlong slash", "\xC0\xAF!", {bad, bad, U'!'}},
        {"an encoded surrogate", "\xED\xA0\x80\xE5\x85\x8D", {bad, bad, bad, 0x514D}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}},
        {"U+FFFD itself", "\xEF\xBF\xBD", {bad}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> decoded;
        for (std::size_t at = 0; at < c.bytes.size();) decoded.push_back(Utf8::next(c.bytes, at));
        EXPECT_EQ(decoded, c.codePoints) << c.name;
    }
}

}  // namespace
