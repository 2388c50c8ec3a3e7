/*
 * Tests parsing of a card description such as "60分钟-¥5元" into minutes, a price text and an hours
 * text. In the cases, minutes are read before "分钟", and the price is taken after the dash and one
 * currency character. Both prices and hours are rounded with halves going to the even number: 0.5
 * h to 0, 1.5 h to 2, 19.5 to 20. A missing part reads as zero.
 */
#include "CardDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DescriptionCase {
    const char* name;
    const char* description;
    int minutes;
    const char* price;
    const char* hours;
};

// Lets gtest name each case instead of dumping its bytes.
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class CardDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(CardDescriptionTest, ReadsMinutesAndPrice) {
    const CardDescription card = CardDescription::parse(GetParam().description);
    EXPECT_EQ(card.minutes, GetParam().minutes);
    EXPECT_EQ(card.priceText(), GetParam().price);
    EXPECT_EQ(card.hoursText(), GetParam().hours);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, CardDescriptionTest,
    ::testing::Values(DescriptionCase{"AnHourForFive", "60分钟-¥5元", 60, "5元", "/1小时"},
                      DescriptionCase{"NinetyMinutesRoundToTwoHours", "90分钟-¥8元", 90, "8元", "/2小时"},
                      DescriptionCase{"HalfAnHourRoundsToNone", "30分钟-¥3元", 30, "3元", "/0小时"},
                      DescriptionCase{"DecimalPrice", "300分钟-¥19.5元", 300, "20元", "/5小时"},
                      DescriptionCase{"AsciiCurrency", "120分钟-$10", 120, "10元", "/2小时"},
                      DescriptionCase{"NoMinutes", "包月卡-¥30元", 0, "30元", "/0小时"},
                      DescriptionCase{"NoDash", "600分钟", 600, "0元", "/10小时"},
                      DescriptionCase{"DashLast", "60分钟-", 60, "0元", "/1小时"},
                      DescriptionCase{"DashThenOneCharacter", "60分钟-¥", 60, "0元", "/1小时"},
                      DescriptionCase{"Empty", "", 0, "0元", "/0小时"}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) { return std::string(info.param.name); });

}  // namespace
