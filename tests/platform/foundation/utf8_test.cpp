#include "Utf8.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
