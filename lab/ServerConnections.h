#pragma once

namespace lab {

// Finds and ends the accepted TCP connections of a loopback server from inside the process:
// the lab uses it where cpp-httplib gives a handler no access to its socket. A connection is
// known by its local port (the server's) and the client's port.
class ServerConnections {
public:
    // The descriptor of the connection from `remotePort` to `localPort`, or -1.
    static int find(int localPort, int remotePort);

    // Ends the connection at once, with a TCP reset when `reset` (else an orderly close), while
    // keeping the descriptor number valid (it then refers to /dev/null) for the code that owns it.
    static void end(int descriptor, bool reset);
    // Shuts every connection to `localPort` down in both directions, waking whoever waits on one.
    static void shutDownAll(int localPort);
};

} // namespace lab
