#pragma once

#include <cstddef>
#include <string_view>

namespace fnd {

// Scanning of page and protocol text whose words are ASCII (tag, attribute and element names,
// keywords), letters compared without regard to case; every other byte is compared as it is,
// whatever the locale. Each call reads the text once, so a reader built on them stays linear in its
// input as long as it does not call them again over text it has already passed.
class AsciiText {
public:
    // The blanks of regular expressions' "\s": space, tab, line feed, vertical tab, form feed and
    // carriage return.
    static bool isSpace(char c);

    // Whether `text` holds `word` at byte `at` (false past the end).
    static bool hasWordAt(std::string_view text, std::size_t at, std::string_view word);
    // The first `word` at or after `from`, or npos. `word` is short (a name or keyword): the time
    // is the text's length times at most the word's.
    static std::size_t findWord(std::string_view text, std::string_view word, std::size_t from = 0);

    // The first byte at or after `from` that is not a blank (or the text's length).
    static std::size_t spacesEnd(std::string_view text, std::size_t from);
    // The first blank at or after `from` (or the text's length).
    static std::size_t nonSpacesEnd(std::string_view text, std::size_t from);
};

}  // namespace fnd
