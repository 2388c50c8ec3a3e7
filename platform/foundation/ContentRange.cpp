#include "ContentRange.h"

#include <charconv>

namespace fnd {

namespace {

// from_chars also takes a minus sign, which no byte position or length carries.
bool startsWithDigit(std::string_view text) {
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

}  // namespace

std::optional<ContentRange> ContentRange::parse(std::string_view text) {
    if (text.substr(0, 6) != "bytes ") return std::nullopt;
    text.remove_prefix(6);
    if (!startsWithDigit(text)) return std::nullopt;
    ContentRange range;
    auto [afterFirst, firstError] = std::from_chars(text.data(), text.data() + text.size(), range.first);
    if (firstError != std::errc()) return std::nullopt;
    auto slash = text.find('/');
    if (slash == std::string_view::npos || afterFirst >= text.data() + slash) return std::nullopt;
    std::string_view total = text.substr(slash + 1);
    if (total != "*") {
        if (!startsWithDigit(total)) return std::nullopt;
        auto [end, totalError] = std::from_chars(total.data(), total.data() + total.size(), range.total);
        if (totalError != std::errc() || end != total.data() + total.size()) return std::nullopt;
    }
    return range;
}

}  // namespace fnd
