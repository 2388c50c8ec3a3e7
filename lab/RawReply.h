#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lab {

// What a RawTcpServer does on one connection: read until a terminator and/or a byte count has
// arrived (or nothing), write the parts at once (each part one TLS record on a TLS listener),
// then close the connection or hold it open, still recording, until release() or stop(). A reply
// that does not record leaves the connection's entry of received() empty (a server that answers
// connections without end keeps no growing record of them).
struct RawReply {
    std::string readUntil;
    std::size_t readAtLeast = 0;
    std::vector<std::string> parts;
    bool hold = false;
    bool record = true;

    // Reads up to the end of an HTTP head ("\r\n\r\n"), writes `bytes` and closes.
    static RawReply afterHead(std::string bytes);
};

} // namespace lab
