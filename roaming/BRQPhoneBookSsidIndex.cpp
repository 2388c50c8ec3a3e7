#include "BRQPhoneBookSsidIndex.h"

#include "BRQLog.h"

#include <string_view>

namespace {

std::string asciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Text that a regular expression reads as itself: no metacharacter, ASCII only. As a pattern it
// can only match a whole SSID that equals it ignoring case, which the exact pass already tried.
bool isPlainAsciiText(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
        if (std::string_view("\\^$.|?*+()[]{}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

BRQPhoneBookSsidIndex::BRQPhoneBookSsidIndex(const std::vector<std::string>& values) {
    exact_.reserve(values.size());
    for (const std::string& value : values) {
        exact_.try_emplace(asciiLowerCase(value), value);
        if (isPlainAsciiText(value)) continue;
        fnd::Regex pattern(value, fnd::Regex::IgnoreCase);
        if (pattern.valid()) patterns_.emplace_back(value, std::move(pattern));
    }
}

std::optional<std::string> BRQPhoneBookSsidIndex::resolve(const std::string& ssid) const {
    if (auto found = exact_.find(asciiLowerCase(ssid)); found != exact_.end()) {
        BRQ_LOG_DEBUG("Extract match success: %s", ssid.c_str());
        return found->second;
    }
    BRQ_LOG_DEBUG("ssid not found, start fuzzy match");
    for (const auto& [value, pattern] : patterns_) {
        const std::optional<fnd::Regex::Match> match = pattern.search(ssid);
        if (match && match->start() == 0 && match->end() == ssid.size()) {
            BRQ_LOG_DEBUG("Fuzzy match success: %s", value.c_str());
            return value;
        }
    }
    return std::nullopt;
}
