#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ReadStream.h"
#include "WriteStream.h"

namespace net {

// A read and a write stream over one TCP connection (optionally TLS) to a host and port.
// Nothing happens until one of them is opened; the connection closes when both are closed.
struct StreamPair {
    std::unique_ptr<ReadStream> input;
    std::unique_ptr<WriteStream> output;

    static StreamPair toHost(const std::string& host, std::uint16_t port);
};

}  // namespace net
