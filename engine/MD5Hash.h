#pragma once

// The MD5 digest (RFC 1321) of `length` bytes into the 16 bytes at `digest`.
void MD5_Hash(const unsigned char* bytes, int length, unsigned char* digest);
