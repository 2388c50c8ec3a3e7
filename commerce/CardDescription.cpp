/*
 * Reads a product description into minutes and price and formats both for the card list, stepping
 * through the UTF-8 text one whole character at a time so the price may follow multibyte
 * characters.
 */
#include "CardDescription.h"

#include "Value.h"

#include <cstdio>

namespace {

// The byte offset of the character `count` characters after the one starting at `offset`, or npos.
std::size_t charactersOn(std::string_view text, std::size_t offset, int count) {
    std::size_t at = offset;
    // Each step passes one lead byte and then its continuation bytes (10xxxxxx), so a step is one
    // whole character.
    for (int i = 0; i < count; ++i) {
        if (at >= text.size()) return std::string_view::npos;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    // Landing exactly on the end counts as not found, so a dash near the end gives no price.
    return at < text.size() ? at : std::string_view::npos;
}

}  // namespace

CardDescription CardDescription::parse(std::string_view description) {
    CardDescription card;
    const std::size_t minutesEnd = description.find("分钟");
    if (minutesEnd != std::string_view::npos)
        card.minutes = static_cast<int>(fnd::Value(std::string(description.substr(0, minutesEnd))).integerValue());
    const std::size_t dash = description.find('-');
    if (dash != std::string_view::npos) {
        // For "60分钟-¥5元" the dash is at byte 8; one step reaches the two-byte ¥ at 9, the next
        // reaches "5" at 11, so the price text is "5元" and the price 5.
        const std::size_t priceStart = charactersOn(description, dash, 2);
        if (priceStart != std::string_view::npos)
            card.price = fnd::Value(std::string(description.substr(priceStart))).doubleValue();
    }
    return card;
}

std::string CardDescription::priceText() const {
    char text[48];
    std::snprintf(text, sizeof text, "%.f元", price);
    return text;
}

std::string CardDescription::hoursText() const {
    char text[48];
    std::snprintf(text, sizeof text, "/%.f小时", minutes / 60.0);
    return text;
}
