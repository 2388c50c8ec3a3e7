#include "BRQPhoneBookSsidIndex.h"

#include "BRQLog.h"

#include <array>
#include <bit>
#include <stdexcept>

namespace {

constexpr std::uint64_t kValueMask = 0xFFFF'FFFFu;
// How many values ahead of its insertion a value's slot is fetched.
constexpr std::size_t kFetchAhead = 16;

unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(static_cast<unsigned char>(a[i])) != asciiLower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// FNV-1a over the ASCII lower-case form, mixed so that its upper bits pick the slot.
std::uint64_t hashOf(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= asciiLower(static_cast<unsigned char>(c));
        hash *= 0x100000001b3u;
    }
    return hash * 0x9E3779B97F4A7C15u;
}

// The hash's lower half, kept in a slot's upper half; the upper half of the hash picks the slot.
std::uint64_t tagOf(std::uint64_t hash) { return hash << 32; }

// Text that a regular expression reads as itself: no metacharacter, ASCII only. As a pattern it
// can only match a whole SSID that equals it ignoring case, which the exact pass already tried.
bool isPlainAsciiText(std::string_view text) {
    for (unsigned char c : text) {
        switch (c) {
        case '\\': case '^': case '$': case '.': case '|': case '?': case '*': case '+':
        case '(': case ')': case '[': case ']': case '{': case '}':
            return false;
        default:
            if (c >= 0x80) return false;
        }
    }
    return true;
}

}  // namespace

BRQPhoneBookSsidIndex::BRQPhoneBookSsidIndex(std::vector<std::string> values) : values_(std::move(values)) {
    if (values_.size() >= kValueMask) throw std::length_error("too many SSID values for the index");
    slots_.assign(std::bit_ceil(2 * values_.size() + 1), 0);
    // The slots a large list lands in are scattered over a table larger than the processor's
    // caches: each is fetched kFetchAhead values ahead of its insertion (its hash kept until then),
    // so the waits for memory overlap instead of adding up.
    std::array<std::uint64_t, kFetchAhead> ahead{};
    for (std::size_t number = 0; number < values_.size() + kFetchAhead; ++number) {
        std::uint64_t& kept = ahead[number % kFetchAhead];
        const std::uint64_t hash = kept;
        if (number < values_.size()) {
            kept = hashOf(values_[number]);
            __builtin_prefetch(&slots_[firstSlot(kept)]);
        }
        if (number < kFetchAhead) continue;
        insert(number - kFetchAhead, hash);
    }
}

void BRQPhoneBookSsidIndex::insert(std::size_t number, std::uint64_t hash) {
    const std::string& value = values_[number];
    if (const auto [slot, found] = findSlot(value, hash); !found) slots_[slot] = tagOf(hash) | (number + 1);
    if (isPlainAsciiText(value)) return;
    fnd::Regex pattern(value, fnd::Regex::IgnoreCase);
    if (pattern.valid()) patterns_.emplace_back(static_cast<std::uint32_t>(number), std::move(pattern));
}

std::size_t BRQPhoneBookSsidIndex::firstSlot(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> 32) & (slots_.size() - 1);
}

std::pair<std::size_t, bool> BRQPhoneBookSsidIndex::findSlot(std::string_view ssid, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    // The table is never more than half full, so the walk ends at an empty slot.
    for (std::size_t slot = firstSlot(hash);; slot = (slot + 1) & mask) {
        const std::uint64_t entry = slots_[slot];
        if (entry == 0) return {slot, false};
        if ((entry & ~kValueMask) == tag && equalIgnoringAsciiCase(values_[(entry & kValueMask) - 1], ssid)) return {slot, true};
    }
}

std::optional<std::string> BRQPhoneBookSsidIndex::resolve(const std::string& ssid) const {
    if (const auto [slot, found] = findSlot(ssid, hashOf(ssid)); found) {
        BRQ_LOG_DEBUG("Extract match success: %s", ssid.c_str());
        return values_[(slots_[slot] & kValueMask) - 1];
    }
    BRQ_LOG_DEBUG("ssid not found, start fuzzy match");
    for (const auto& [number, pattern] : patterns_) {
        const std::optional<fnd::Regex::Match> match = pattern.search(ssid);
        if (match && match->start() == 0 && match->end() == ssid.size()) {
            BRQ_LOG_DEBUG("Fuzzy match success: %s", values_[number].c_str());
            return values_[number];
        }
    }
    return std::nullopt;
}
