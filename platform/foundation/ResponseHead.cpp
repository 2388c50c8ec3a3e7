/*
 * Turns HTTP answer lines into a status, a list of fields and an end flag. read() changes that
 * state one line at a time, and clear() resets it whenever a new status line arrives.
 */
#include "ResponseHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace fnd {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The status code of a line such as "HTTP/1.1 404 Not Found" or "HTTP/2 200", or 0.
int statusOfStatusLine(std::string_view line) {
    auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    auto rest = trimmed(line.substr(space + 1));
    int status = 0;
    // Exactly three digits must follow the first space. "HTTP/1.1 404 Not Found" gives 404, but
    // "HTTP/1.1 20" stops after two digits, so the result is 0.
    auto [end, error] = std::from_chars(rest.data(), rest.data() + std::min<size_t>(rest.size(), 3), status);
    return error == std::errc() && end == rest.data() + 3 ? status : 0;
}

}  // namespace

ResponseHead::Line ResponseHead::read(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        clear();
        status_ = statusOfStatusLine(line);
        return Line::Status;
    }
    // Once complete, only a status line, checked above, can start reading again.
    if (complete_) return Line::Ignored;
    if (line.empty()) {
        // The 1xx fields stay until the next status line clears them.
        if (status_ >= 100 && status_ < 200) return Line::Ignored;  // an interim answer; the real one follows
        complete_ = true;
        return Line::End;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A continuation line that comes before any field has nothing to extend.
        if (fields_.empty()) return Line::Ignored;
        fields_.back().second.append(" ").append(trimmed(line));
        return Line::Field;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return Line::Ignored;
    fields_.emplace_back(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    return Line::Field;
}

void ResponseHead::clear() {
    status_ = 0;
    fields_.clear();
    complete_ = false;
}

}  // namespace fnd
