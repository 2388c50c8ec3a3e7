#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lab {

// One request as a lab HTTP server received it. `path` and `query` are the raw (still
// percent-encoded) parts of the request target around the first '?'.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::string path;
    std::string query;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::system_clock::time_point time;
    // The connection it came on: the client's address and port, and the server's own port.
    std::string remoteAddress;
    int remotePort = -1;
    int localPort = -1;

    // The first header of that name (names compare without case).
    std::optional<std::string> header(std::string_view name) const;
};

} // namespace lab
