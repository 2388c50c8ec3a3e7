#include "DateFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <ctime>

namespace fnd {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

long long floorDivide(long long value, long long divisor) {
    long long quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
long long daysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    long long era = floorDivide(year, 400);
    long long yearOfEra = year - era * 400;
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    long long year;
    int month;
    int day;
};

Civil civilFromDays(long long days) {
    days += 719468;
    long long era = floorDivide(days, 146097);
    long long dayOfEra = days - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthIndex = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

bool isLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(long long year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int localOffsetAt(long long seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return 0;
    }
    return static_cast<int>(local.tm_gmtoff);
}

// A moment broken down in a zone.
struct Moment {
    long long year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;  // 0 = Sunday
    long long days = 0;
    int offset = 0;
};

Moment breakDown(double time, const std::optional<int>& fixedOffset) {
    // Beyond three million years either way the calendar arithmetic would overflow.
    constexpr double kLimit = 1e14;
    time = std::isnan(time) ? 0.0 : std::clamp(time, -kLimit, kLimit);
    auto milliseconds = static_cast<long long>(std::floor(time * 1000.0 + 0.5));
    long long seconds = floorDivide(milliseconds, 1000);
    Moment moment;
    moment.millisecond = static_cast<int>(milliseconds - seconds * 1000);
    moment.offset = fixedOffset ? *fixedOffset : localOffsetAt(seconds);
    long long local = seconds + moment.offset;
    moment.days = floorDivide(local, 86400);
    long long secondOfDay = local - moment.days * 86400;
    Civil civil = civilFromDays(moment.days);
    moment.year = civil.year;
    moment.month = civil.month;
    moment.day = civil.day;
    moment.hour = static_cast<int>(secondOfDay / 3600);
    moment.minute = static_cast<int>(secondOfDay / 60 % 60);
    moment.second = static_cast<int>(secondOfDay % 60);
    moment.weekday = static_cast<int>(moment.days + 4 - floorDivide(moment.days + 4, 7) * 7);  // 1970-01-01: Thursday
    return moment;
}

// The year of the Saturday that ends the date's week: the week holding January 1st is week 1.
long long weekYear(const Moment& moment) { return civilFromDays(moment.days + (6 - moment.weekday)).year; }

std::string padded(long long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

std::string offsetText(int offset) {
    int minutes = std::abs(offset) / 60;
    return (offset < 0 ? "-" : "+") + padded(minutes / 60, 2) + padded(minutes % 60, 2);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool isNumericField(char letter, int count) {
    switch (letter) {
    case 'y': case 'Y': case 'd': case 'H': case 'h': case 'm': case 's': case 'S': return true;
    case 'M': return count <= 2;
    default: return false;
    }
}

// Reads an offset ("Z", "GMT", "UTC+8", "+0800", "-05:30") at `at`, moving `at` past it.
std::optional<int> readOffset(std::string_view text, std::size_t& at) {
    std::string_view rest = text.substr(at);
    std::size_t used = 0;
    std::string_view prefix = rest.substr(0, 3);
    if (equalsIgnoringCase(prefix, "GMT") || equalsIgnoringCase(prefix, "UTC")) {
        used = 3;
        if (used == rest.size() || (rest[used] != '+' && rest[used] != '-')) {
            at += used;
            return 0;
        }
    } else if (!rest.empty() && rest[0] == 'Z') {
        at += 1;
        return 0;
    }
    if (used >= rest.size() || (rest[used] != '+' && rest[used] != '-')) {
        return std::nullopt;
    }
    int sign = rest[used] == '-' ? -1 : 1;
    ++used;
    auto digitsAt = [&](std::size_t from, std::size_t most) {
        std::size_t n = 0;
        while (from + n < rest.size() && n < most && std::isdigit(static_cast<unsigned char>(rest[from + n]))) {
            ++n;
        }
        return n;
    };
    auto number = [&](std::size_t from, std::size_t length) {
        return std::stoi(std::string(rest.substr(from, length)));
    };
    std::size_t hourDigits = digitsAt(used, 2);
    if (hourDigits == 0) {
        return std::nullopt;
    }
    int hours = number(used, hourDigits);
    used += hourDigits;
    int minutes = 0;
    if (used < rest.size() && rest[used] == ':' && digitsAt(used + 1, 2) == 2) {
        minutes = number(used + 1, 2);
        used += 3;
    } else if (hourDigits == 2 && digitsAt(used, 2) == 2) {
        minutes = number(used, 2);
        used += 2;
    }
    if (hours > 18 || minutes > 59) {
        return std::nullopt;
    }
    at += used;
    return sign * (hours * 3600 + minutes * 60);
}

// Reads one of `names` (whole or its first three letters, any case) at `at`; gives its index.
template <std::size_t N>
std::optional<int> readName(std::string_view text, std::size_t& at, const std::array<std::string_view, N>& names) {
    for (std::size_t length : {std::size_t{0}, std::size_t{3}}) {
        for (std::size_t i = 0; i < N; ++i) {
            std::string_view name = length == 0 ? names[i] : names[i].substr(0, length);
            if (equalsIgnoringCase(text.substr(at, name.size()), name)) {
                at += name.size();
                return static_cast<int>(i);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

DateFormat::DateFormat(std::string_view pattern) {
    std::size_t i = 0;
    auto addLiteral = [&](std::string_view text) {
        if (fields_.empty() || fields_.back().letter != 0) {
            fields_.push_back(Field{});
        }
        fields_.back().literal += text;
    };
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            std::size_t close = i + 1;
            std::string quoted;
            while (close < pattern.size()) {
                if (pattern[close] == '\'' && close + 1 < pattern.size() && pattern[close + 1] == '\'') {
                    quoted += '\'';
                    close += 2;
                } else if (pattern[close] == '\'') {
                    break;
                } else {
                    quoted += pattern[close++];
                }
            }
            addLiteral(quoted);
            i = close + 1;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == c) {
                ++end;
            }
            fields_.push_back(Field{c, static_cast<int>(end - i), {}});
            i = end;
            continue;
        }
        addLiteral(std::string_view(&pattern[i], 1));
        ++i;
    }
}

DateFormat::DateFormat(std::string_view pattern, int secondsEastOfGmt) : DateFormat(pattern) {
    fixedOffset_ = secondsEastOfGmt;
}

std::optional<int> DateFormat::zoneOffset(std::string_view name) {
    std::size_t at = 0;
    std::optional<int> offset = readOffset(name, at);
    if (!offset || at != name.size()) {
        return std::nullopt;
    }
    return offset;
}

std::string DateFormat::format(double time) const {
    Moment moment = breakDown(time, fixedOffset_);
    std::string out;
    for (const Field& field : fields_) {
        int count = field.count;
        switch (field.letter) {
        case 0: out += field.literal; break;
        case 'y': out += count == 2 ? padded(moment.year % 100, 2) : padded(moment.year, count); break;
        case 'Y': out += count == 2 ? padded(weekYear(moment) % 100, 2) : padded(weekYear(moment), count); break;
        case 'M':
            if (count >= 4) {
                out += kMonths[static_cast<std::size_t>(moment.month - 1)];
            } else if (count == 3) {
                out += kMonths[static_cast<std::size_t>(moment.month - 1)].substr(0, 3);
            } else {
                out += padded(moment.month, count);
            }
            break;
        case 'd': out += padded(moment.day, count); break;
        case 'H': out += padded(moment.hour, count); break;
        case 'h': out += padded(moment.hour % 12 == 0 ? 12 : moment.hour % 12, count); break;
        case 'a': out += moment.hour < 12 ? "AM" : "PM"; break;
        case 'm': out += padded(moment.minute, count); break;
        case 's': out += padded(moment.second, count); break;
        case 'S': {
            std::string fraction = padded(moment.millisecond, 3);
            out += count <= 3 ? fraction.substr(0, static_cast<std::size_t>(count))
                              : fraction + std::string(static_cast<std::size_t>(count - 3), '0');
            break;
        }
        case 'E': {
            std::string_view name = kWeekdays[static_cast<std::size_t>(moment.weekday)];
            out += count >= 4 ? name : name.substr(0, 3);
            break;
        }
        case 'Z': out += offsetText(moment.offset); break;
        default: out += std::string(static_cast<std::size_t>(count), field.letter); break;
        }
    }
    return out;
}

std::optional<double> DateFormat::parse(std::string_view text) const {
    long long year = 1970;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    std::optional<int> twelveHour;
    bool pm = false;
    std::optional<int> offset = fixedOffset_;
    std::size_t at = 0;

    for (std::size_t index = 0; index < fields_.size(); ++index) {
        const Field& field = fields_[index];
        if (field.letter == 0 || std::string_view("yYMdHhamsSEZ").find(field.letter) == std::string_view::npos) {
            std::string expected = field.letter == 0 ? field.literal
                                                     : std::string(static_cast<std::size_t>(field.count), field.letter);
            if (text.substr(at, expected.size()) != expected) {
                return std::nullopt;
            }
            at += expected.size();
            continue;
        }
        if (isNumericField(field.letter, field.count)) {
            // Next to another number field a field takes exactly its width ("yyyyMMdd").
            auto numericAt = [&](std::size_t i) {
                return i < fields_.size() && isNumericField(fields_[i].letter, fields_[i].count);
            };
            bool adjacent = numericAt(index + 1) || (index > 0 && numericAt(index - 1));
            std::size_t most = adjacent ? static_cast<std::size_t>(field.count) : 9;
            std::size_t digits = 0;
            while (at + digits < text.size() && digits < most &&
                   std::isdigit(static_cast<unsigned char>(text[at + digits]))) {
                ++digits;
            }
            if (digits == 0 || (adjacent && digits != most)) {
                return std::nullopt;
            }
            std::string_view number = text.substr(at, digits);
            long long value = std::stoll(std::string(number));
            at += digits;
            switch (field.letter) {
            case 'y':
            case 'Y': year = field.count == 2 && digits == 2 ? 2000 + value : value; break;
            case 'M': month = static_cast<int>(value); break;
            case 'd': day = static_cast<int>(value); break;
            case 'H': hour = static_cast<int>(value); break;
            case 'h': twelveHour = static_cast<int>(value); break;
            case 'm': minute = static_cast<int>(value); break;
            case 's': second = static_cast<int>(value); break;
            case 'S': {
                std::string fraction(number.substr(0, 3));
                fraction.append(3 - fraction.size(), '0');
                millisecond = std::stoi(fraction);
                break;
            }
            default: break;
            }
            continue;
        }
        switch (field.letter) {
        case 'M': {
            std::optional<int> index = readName(text, at, kMonths);
            if (!index) {
                return std::nullopt;
            }
            month = *index + 1;
            break;
        }
        case 'E':
            if (!readName(text, at, kWeekdays)) {
                return std::nullopt;
            }
            break;
        case 'a':
            if (equalsIgnoringCase(text.substr(at, 2), "AM") || equalsIgnoringCase(text.substr(at, 2), "PM")) {
                pm = std::tolower(static_cast<unsigned char>(text[at])) == 'p';
                at += 2;
            } else {
                return std::nullopt;
            }
            break;
        case 'Z':
            offset = readOffset(text, at);
            if (!offset) {
                return std::nullopt;
            }
            break;
        default: break;
        }
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    if (twelveHour) {
        if (*twelveHour > 12) {
            return std::nullopt;
        }
        hour = *twelveHour % 12 + (pm ? 12 : 0);
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    double fraction = millisecond / 1000.0;
    if (offset) {
        long long seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - *offset;
        return static_cast<double>(seconds) + fraction;
    }
    std::tm local{};
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    return static_cast<double>(seconds) + fraction;
}

}  // namespace fnd
