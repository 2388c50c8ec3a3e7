#pragma once

#include <string>

namespace net {

// Events a stream reports to its client; bit values, so a client names the ones it wants as a mask.
enum StreamEvent : unsigned {
    OpenCompleted = 1u,
    HasBytesAvailable = 2u,
    CanAcceptBytes = 4u,
    ErrorOccurred = 8u,
    EndEncountered = 16u,
};

enum class StreamStatus { NotOpen, Opening, Open, AtEnd, Closed, Error };

// Why a stream failed.
struct StreamError {
    enum class Domain { None, Posix, HostResolution, Tls };
    Domain domain = Domain::None;
    // errno for Posix; otherwise -1.
    int code = 0;
    std::string message;
};

}  // namespace net
