#pragma once

#include <cstdint>
#include <span>

#include "Result.h"

namespace sec {

// The zlib stream format (zlib header, deflate data, checksum).
class Zlib {
public:
    // The inflated content of one zlib stream; bytes after the end of the stream are ignored. An
    // empty input gives an empty output; a damaged or truncated stream fails with ErrorCode::format.
    static Result<Bytes> inflate(std::span<const std::uint8_t> compressed);
};

}  // namespace sec
