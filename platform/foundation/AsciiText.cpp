#include "AsciiText.h"

namespace fnd {

namespace {

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool AsciiText::isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool AsciiText::hasWordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lowered(text[at + i]) != lowered(word[i])) return false;
    }
    return true;
}

std::size_t AsciiText::findWord(std::string_view text, std::string_view word, std::size_t from) {
    if (word.empty()) return from <= text.size() ? from : std::string_view::npos;
    const char first = lowered(word.front());
    for (std::size_t at = from; at < text.size() && text.size() - at >= word.size(); ++at) {
        if (lowered(text[at]) == first && hasWordAt(text, at, word)) return at;
    }
    return std::string_view::npos;
}

std::size_t AsciiText::spacesEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && isSpace(text[from])) ++from;
    return from;
}

std::size_t AsciiText::nonSpacesEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && !isSpace(text[from])) ++from;
    return from;
}

}  // namespace fnd
