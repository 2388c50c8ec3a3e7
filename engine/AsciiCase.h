#pragma once

#include <string>

// Lower-casing of ASCII letters only: the protocol texts compared without case (tag and field
// names, header names) are ASCII, and every other byte stays as it is, whatever the locale.
inline char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string asciiLowered(std::string text)
{
    for (char& c : text) c = asciiLower(c);
    return text;
}
