#include "BRQPhoneBookSsidIndex.h"

#include "Regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The resolution rule read literally: walk the ascending list for a value equal to the SSID
// ignoring case, then walk it again trying every value as a pattern over the whole SSID.
class TwoPassResolver {
public:
    explicit TwoPassResolver(const std::vector<std::string>& values) : values_(values) {
        for (const std::string& value : values_) patterns_.emplace_back(value, fnd::Regex::IgnoreCase);
    }

    std::optional<std::string> resolve(const std::string& ssid) const {
        for (const std::string& value : values_) {
            if (equalIgnoringAsciiCase(value, ssid)) return value;
        }
        for (std::size_t i = 0; i < values_.size(); ++i) {
            const auto match = patterns_[i].search(ssid);
            if (match && match->start() == 0 && match->end() == ssid.size()) return values_[i];
        }
        return std::nullopt;
    }

private:
    std::vector<std::string> values_;
    std::vector<fnd::Regex> patterns_;
};

std::string flippedCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A list as a phone book has it, distinct and in ascending byte order: plain names in several
// spellings of one name, patterns (valid, invalid, partial), bytes above ASCII, an empty value,
// and enough values that many share the table's walks.
std::vector<std::string> phoneBookList() {
    std::vector<std::string> values = {"",          "Air",        "Free.*",      "abc|abcdef", "cafe-net",  "Cafe-Net",
                                       "CAFE-NET",  "P.*",        "Plaza",       "Lantern.*",  "Lan.*",     "[unclosed",
                                       "Harbour-WiFi", "Caf\xc3\xa9-Gare", "CAF\xc3\xa9-gare", "\xff\xfe-raw",
                                       "Metro-[0-9]+-Zone", "x*"};
    char name[32];
    for (int i = 0; i < 5000; ++i) {
        std::snprintf(name, sizeof name, i % 3 == 0 ? "partner-%05d" : "Partner-%05d", i);
        values.push_back(name);
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Every value as it is and in flipped case, a pattern's matches and near misses, and names that
// are not there.
std::vector<std::string> currentSSIDs(const std::vector<std::string>& values) {
    std::vector<std::string> ssids = {"free-wifi", "x-Free-y",  "abcdef",       "abc",       "Airport",
                                      "Lantern-5G", "metro-42-zone", "Metro--Zone", "unknown",   "",
                                      "xxx",        "CAF\xc3\xa9-GARE", "partner-99999", "\xff\xfe-RAW"};
    for (const std::string& value : values) {
        ssids.push_back(value);
        ssids.push_back(flippedCase(value));
    }
    return ssids;
}

// The index answers every SSID as the two walks over the list do, and with the list's own
// spelling; a hash table that kept a later spelling, lost a value to a collision or skipped a
// pattern would answer differently for some of them.
TEST(PhoneBookSsidIndexTest, AnswersEveryLookupAsTheTwoPassRuleDoes) {
    const std::vector<std::string> values = phoneBookList();
    const TwoPassResolver rule(values);
    const BRQPhoneBookSsidIndex index(values);
    for (const std::string& ssid : currentSSIDs(values)) {
        SCOPED_TRACE(ssid);
        ASSERT_EQ(index.resolve(ssid), rule.resolve(ssid));
    }
}

TEST(PhoneBookSsidIndexTest, AnEmptyListResolvesNothing) {
    const BRQPhoneBookSsidIndex index({});
    EXPECT_EQ(index.resolve("Harbour-WiFi"), std::nullopt);
    EXPECT_EQ(index.resolve(""), std::nullopt);
}

}  // namespace
