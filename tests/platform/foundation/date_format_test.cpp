#include "DateFormat.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

namespace {

using fnd::DateFormat;

constexpr int kEast8 = 8 * 3600;
// 2013-05-01 15:04:05.123 at GMT+8 (a Wednesday).
constexpr double kAfternoon = 1367391845.123;

// Sets TZ for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = ::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(DateFormatTest, FormatsThePatternsInUse) {
    struct Case {
        const char* pattern;
        double time;
        const char* text;
    };
    const Case cases[] = {
        {"yyyy-MM-ddHH:mm:ss.SSS", kAfternoon, "2013-05-0115:04:05.123"},
        {"yyyyMMddhhmmss", kAfternoon, "20130501030405"},
        {"yyyyMMddHHmmssSSS", kAfternoon, "20130501150405123"},
        {"yyyy-MM-dd HH:mm:ss", kAfternoon, "2013-05-01 15:04:05"},
        {"yyyy-MM-dd HH:mm:ss.SSS Z", kAfternoon, "2013-05-01 15:04:05.123 +0800"},
        {"yyyy-MM-dd", kAfternoon, "2013-05-01"},
        {"EEE, d MMM yy h:mm a", kAfternoon, "Wed, 1 May 13 3:04 PM"},
        {"EEEE MMMM S SS SSSS", kAfternoon, "Wednesday May 1 12 1230"},
        {"'at' HH 'o''clock' ''", kAfternoon, "at 15 o'clock '"},
        {"hh:mm a", 1367339400, "12:30 AM"},  // 00:30
        {"hh:mm a", 1367382600, "12:30 PM"},  // 12:30
        // The week-based year: the week of Sunday 2013-12-29 holds 2014-01-01.
        {"YYYY-MM-dd", 1388246400, "2014-12-29"},
        {"YYYY-MM-dd", 1388160000, "2013-12-28"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateFormat(c.pattern, kEast8).format(c.time), c.text) << c.pattern;
    }
    EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm:ss.SSS", 0).format(-0.5), "1969-12-31 23:59:59.500");
    EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm:ss Z", -(5 * 3600 + 1800)).format(0), "1969-12-31 18:30:00 -0530");
}

TEST(DateFormatTest, ParsesWhatItFormats) {
    for (const char* pattern : {"yyyy-MM-ddHH:mm:ss.SSS", "yyyyMMddHHmmssSSS", "yyyy-MM-dd HH:mm:ss.SSS Z",
                                "EEE, d MMM yyyy HH:mm:ss.SSS", "dd/MM/yyyy hh:mm:ss.SSS a"}) {
        DateFormat format(pattern, kEast8);
        EXPECT_EQ(format.parse(format.format(kAfternoon)), kAfternoon) << pattern;
    }
    // Twelve-hour fields without "a" read as AM: the afternoon comes back twelve hours early.
    DateFormat twelve("yyyyMMddhhmmss", kEast8);
    EXPECT_EQ(twelve.parse("20130501030405"), 1367391845.0 - 12 * 3600);
    EXPECT_EQ(twelve.parse("20130501120000"), 1367337600.0) << "12 o'clock without AM/PM is midnight";
    // Apart from neighbouring number fields, widths are not fixed.
    EXPECT_EQ(DateFormat("yyyy-MM-dd H:m:s", kEast8).parse("2013-5-1 15:4:5"), 1367391845.0);
    // A zone in the text overrides the formatter's.
    EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm:ss Z", 0).parse("2013-05-01 12:00:00 +0800"), 1367380800.0);
    EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm:ss Z", 0).parse("2013-05-01 04:00:00 GMT"), 1367380800.0);
    EXPECT_EQ(DateFormat("MMM d yyyy", 0).parse("may 1 2013"), 1367366400.0);
}

TEST(DateFormatTest, RefusesTextThatDoesNotFit) {
    DateFormat format("yyyy-MM-dd HH:mm:ss", kEast8);
    for (const char* text : {"2013-02-29 00:00:00", "2013-13-01 00:00:00", "2013-04-31 00:00:00", "2013-05-01 24:00:00",
                             "2013-05-01 12:60:00", "2013-05-01 12:00:00 extra", "2013-05-01", "2013/05/01 12:00:00",
                             "", "x013-05-01 12:00:00"}) {
        EXPECT_FALSE(format.parse(text)) << text;
    }
    EXPECT_TRUE(format.parse("2012-02-29 00:00:00"));
    EXPECT_FALSE(DateFormat("yyyyMMddhhmmss", kEast8).parse("2013050103040"));
    EXPECT_FALSE(DateFormat("yyyyMMddhhmmss", kEast8).parse("20130501130405")) << "hh stops at 12";
    EXPECT_FALSE(DateFormat("hh a", kEast8).parse("03 XM"));
}

TEST(DateFormatTest, ReadsZoneNames) {
    struct Case {
        const char* name;
        std::optional<int> offset;
    };
    const Case cases[] = {
        {"UTC", 0},           {"GMT", 0},          {"GMT+8", kEast8},   {"GMT+08:00", kEast8}, {"UTC+0800", kEast8},
        {"+08:00", kEast8},   {"GMT-5:30", -19800}, {"-0530", -19800},  {"Asia/Shanghai", std::nullopt},
        {"GMT+", std::nullopt}, {"GMT+25", std::nullopt}, {"GMT+8x", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateFormat::zoneOffset(c.name), c.offset) << c.name;
    }
}

TEST(DateFormatTest, UsesTheLocalZoneByDefault) {
    {
        ScopedTimeZone zone("CST-8");
        DateFormat format("yyyy-MM-dd HH:mm:ss Z");
        EXPECT_EQ(format.format(1367380800), "2013-05-01 12:00:00 +0800");
        EXPECT_EQ(format.parse("2013-05-01 12:00:00 +0800"), 1367380800.0);
        EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm:ss").parse("2013-05-01 12:00:00"), 1367380800.0);
    }
    {
        ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        DateFormat format("yyyy-MM-dd HH:mm Z");
        EXPECT_EQ(format.format(1372680000), "2013-07-01 08:00 -0400");  // summer time
        EXPECT_EQ(format.format(1357041600), "2013-01-01 07:00 -0500");
        EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm").parse("2013-07-01 08:00"), 1372680000.0);
        EXPECT_EQ(DateFormat("yyyy-MM-dd HH:mm").parse("2013-01-01 07:00"), 1357041600.0);
    }
}

}  // namespace
