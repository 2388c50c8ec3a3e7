#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lab {

struct RecordedRequest;

// Which device a gateway request comes from, as a gateway tells its clients apart.
//
// A client on a loopback address of its own (127.0.0.2, ...) is told by that address, as a real
// gateway tells clients by theirs. The programs of this machine share 127.0.0.1; there the device
// is the program at the other end of the connection, found through /proc by its socket, and named
// by its home as the application settles it: its "--home" argument, else $TIVOROWIFI_HOME, else
// $XDG_DATA_HOME/tivorowifi, else $HOME/.local/share/tivorowifi. So two homes are two devices, and
// one home run again is the same device. A connection from this very process (tests that run the
// application beside the lab) is the device "this process". A program that cannot be found (gone,
// or another user's) is the device of its address. The network of the lab's gateways keeps one
// (Network::deviceOf); safe to use from every server thread.
class PeerDevice {
public:
    std::string of(const RecordedRequest& request);

private:
    // The process holding `socket` ("socket:[inode]"): "self", a process id, or nothing.
    std::optional<std::string> owner(const std::string& socket);

    // The processes seen last, tried first: a program asks the gateways again and again.
    std::mutex mutex_;
    std::vector<std::string> recent_;
};

} // namespace lab
