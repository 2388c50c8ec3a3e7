#pragma once

#include <string>

// Form encoding of `length` bytes: a space becomes "+"; "-", ".", "_", digits and ASCII letters
// stay; every other byte becomes "%" and two upper-case hexadecimal digits. The encoded length is
// stored through `resultLength` when it is given.
std::string urlencode(const char* bytes, int length, int* resultLength = nullptr);

// Decodes `length` bytes of `text` (a buffer of at least length + 1 bytes) in place: "+" to a
// space, "%" and two hexadecimal digits of either case to that byte, anything else copied. It
// terminates the text and returns its new length.
int urldecode(char* text, int length);
