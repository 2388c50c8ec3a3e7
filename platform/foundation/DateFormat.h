#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// Formats and parses dates with the phone platform's pattern letters, in English names:
//
//   yyyy  year (yy: two digits; y: as many as needed)
//   YYYY  week-based year: weeks run Sunday to Saturday and week 1 holds January 1st, so the
//         last days of December may belong to the next year
//   MM    month 01-12 (M: no padding; MMM "Jan"; MMMM "January")
//   dd    day of the month
//   HH    hour 00-23;  hh  hour 01-12;  a  "AM" / "PM"
//   mm    minute;  ss  second;  S..  fraction of the second (SSS: milliseconds)
//   EEE   "Mon" (EEEE "Monday")
//   Z     time-zone offset "+0800"
//
// A single letter means no padding, two or more pad with zeros. Text in single quotes is literal
// ('' is a quote); every other character that is not a letter is literal; other letters are
// written and matched as they stand.
//
// Times are seconds since 1970-01-01 UTC. The zone is the local one (as TZ says) unless a fixed
// offset is given.
class DateFormat {
public:
    explicit DateFormat(std::string_view pattern);
    DateFormat(std::string_view pattern, int secondsEastOfGmt);

    // The offset of "UTC", "GMT", "GMT+8", "GMT-5:30", "UTC+0800", "+08:00"; nothing for others.
    static std::optional<int> zoneOffset(std::string_view name);

    std::string format(double time) const;
    // The time the whole text stands for, or nothing when it does not fit the pattern or names a
    // day that does not exist. Fields the pattern lacks default to 1970-01-01 00:00:00; with "hh"
    // and no "a" the hour is taken as AM; a "Z" field in the text overrides the zone.
    std::optional<double> parse(std::string_view text) const;

private:
    struct Field {
        char letter = 0;  // 0 for literal text
        int count = 0;
        std::string literal;
    };

    std::vector<Field> fields_;
    std::optional<int> fixedOffset_;
};

}  // namespace fnd
