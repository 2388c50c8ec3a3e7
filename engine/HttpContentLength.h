#pragma once

#include <cstdint>

class CHttpHeaderCollection;

// The response's "Content-Length" (the name in any case) into `length`; false when the header is
// missing or is not a decimal number.
bool GetContentLength(const CHttpHeaderCollection& headers, std::uint64_t& length);
