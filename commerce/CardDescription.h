#pragma once

#include <string>
#include <string_view>

// What the card shop reads from a product's "description" (for example "60分钟-¥5元"): the minutes
// are the leading number of the text before the first "分钟", the price the leading decimal number
// of the text that begins two characters after the first "-". A description without "分钟" has 0
// minutes; one without a "-", or whose "-" leaves nothing two characters on, has the price 0.
struct CardDescription {
    int minutes = 0;
    double price = 0;

    static CardDescription parse(std::string_view description);

    // "%.f元" of the price; "/%.f小时" of the minutes in hours (halves rounded to even).
    std::string priceText() const;
    std::string hoursText() const;
};
