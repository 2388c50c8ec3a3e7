#pragma once

#include <string>
#include <string_view>

// Turns the bytes of a fetched page into text, the page as a whole (never piece by piece, so a
// character split between two reads stays whole): UTF-8 when the bytes are valid UTF-8, else each
// byte read as one single-byte character, so no part of the page is lost.
class BRQPageText {
public:
    static std::string decode(std::string_view bytes);
};
