#include "PeerDevice.h"

#include "RecordedRequest.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace lab {

namespace {

// The one address shared by every program of this machine, where the address alone can't tell
// devices apart.
constexpr const char* kLoopback = "127.0.0.1";

// The inode of the client's end of a loopback connection from `clientPort` to `serverPort`, asked
// of the kernel's socket diagnostics by that one connection (reading /proc/net/tcp instead costs a
// line per socket the machine holds, thousands after a run of short connections).
std::optional<unsigned long> socketInode(int clientPort, int serverPort)
{
    // A netlink datagram socket to the kernel's socket diagnostics; if it can't be opened there is
    // no inode, and the caller falls back to the address.
    const int diagnostics = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagnostics < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    // One request with no attributes, so the message length is just the header and the request
    // together.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // All TCP states are asked for, so the connection is found whatever state it is in.
    message.request.idiag_states = ~0U;
    // Source is the client's port and destination the server's, both loopback and in network byte
    // order, so the match is the client's end of the connection.
    message.request.id.idiag_sport = htons(static_cast<std::uint16_t>(clientPort));
    message.request.id.idiag_dport = htons(static_cast<std::uint16_t>(serverPort));
    message.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    message.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    // With no cookie given, the kernel matches by addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // A zero port id addresses the kernel.
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    std::optional<unsigned long> inode;
    if (::sendto(diagnostics, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel)
        == static_cast<ssize_t>(sizeof message)) {
        // Aligned for nlmsghdr so the casts below read whole headers; only this one read is made.
        alignas(nlmsghdr) char answer[4096];
        ssize_t length = ::recv(diagnostics, answer, sizeof answer, 0);
        for (auto* header = reinterpret_cast<nlmsghdr*>(answer); length > 0 && NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            // Any other message type, such as an error or done message, ends the walk with no
            // inode.
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
                break;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            // A zero inode is passed over; the first nonzero one is the answer.
            if (found->idiag_inode != 0) {
                inode = found->idiag_inode;
                break;
            }
        }
    }
    ::close(diagnostics);
    return inode;
}

// Whether any descriptor of `process` ("self" or a pid) links to exactly the text `socket`, e.g.
// "socket:[12345]"; a folder that can't be opened counts as not holding it.
bool holdsSocket(const std::string& process, const std::string& socket)
{
    const std::string folder = "/proc/" + process + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (descriptors == nullptr)
        return false;
    bool found = false;
    char target[64];
    while (const dirent* entry = readdir(descriptors)) {
        const std::string link = folder + "/" + entry->d_name;
        // readlink writes no terminating NUL, so only `length` bytes are compared; socket links
        // are at most 28 characters and fit the buffer.
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == socket) {
            found = true;
            break;
        }
    }
    closedir(descriptors);
    return found;
}

// Splits a file at NUL bytes, as cmdline and environ hold it: "a\0b\0" gives {"a", "b"} with no
// empty last part, and an unreadable file gives nothing.
std::vector<std::string> nulSeparated(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The home of the program `process`, as the application settles it.
std::string homeOf(const std::string& process)
{
    const std::vector<std::string> arguments = nulSeparated("/proc/" + process + "/cmdline");
    std::filesystem::path home;
    // The first "--home" followed by a value wins; a "--home" as the very last argument is
    // ignored.
    for (std::size_t i = 0; i + 1 < arguments.size() && home.empty(); ++i) {
        if (arguments[i] == "--home")
            home = arguments[i + 1];
    }
    if (home.empty()) {
        // Each entry splits at its first '=', so values may contain '='; a later duplicate name
        // overwrites an earlier one.
        std::map<std::string, std::string> environment;
        for (const std::string& entry : nulSeparated("/proc/" + process + "/environ")) {
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos)
                environment[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        // Missing variables read as empty and fall through to the next choice; with no HOME
        // either, the home becomes the relative ".local/share/tivorowifi".
        if (!environment["TIVOROWIFI_HOME"].empty())
            home = environment["TIVOROWIFI_HOME"];
        else if (!environment["XDG_DATA_HOME"].empty())
            home = std::filesystem::path(environment["XDG_DATA_HOME"]) / "tivorowifi";
        else
            home = std::filesystem::path(environment["HOME"]) / ".local/share/tivorowifi";
    }
    // A relative home is taken from the process's working directory; if that link can't be read,
    // read_symlink gives an empty path and the home stays relative.
    if (home.is_relative()) {
        std::error_code failed;
        home = std::filesystem::read_symlink("/proc/" + process + "/cwd", failed) / home;
    }
    // Normalized so "a/./b" and "a/b" name one device; the "home " prefix keeps these names apart
    // from "address ..." ones.
    return "home " + home.lexically_normal().string();
}

} // namespace

// Tries this process, then the remembered processes, then a scan of /proc that skips non-numeric
// entries and this process's own pid, which was already tried as "self".
std::optional<std::string> PeerDevice::owner(const std::string& socket)
{
    if (holdsSocket("self", socket))
        return "self";
    {
        // The lock covers only the remembered list; the full scan below runs without it, so other
        // server threads aren't held up by it.
        std::lock_guard lock(mutex_);
        for (const std::string& process : recent_) {
            if (holdsSocket(process, socket))
                return process;
        }
    }
    const std::string self = std::to_string(getpid());
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.find_first_not_of("0123456789") != std::string::npos || name == self)
            continue;
        if (holdsSocket(name, socket)) {
            found = name;
            break;
        }
    }
    closedir(processes);
    // A newly found process goes to the front, and the list keeps at most eight, dropping the
    // oldest; one found among the remembered is not moved.
    if (found) {
        std::lock_guard lock(mutex_);
        recent_.insert(recent_.begin(), *found);
        if (recent_.size() > 8)
            recent_.pop_back();
    }
    return found;
}

std::string PeerDevice::of(const RecordedRequest& request)
{
    const std::string address = "address " + request.remoteAddress;
    if (request.remoteAddress != kLoopback)
        return address;
    // The request's remote port is the client's end and its local port the server's, matching the
    // diagnostics query's source and destination.
    const auto inode = socketInode(request.remotePort, request.localPort);
    if (!inode)
        return address;
    const auto process = owner("socket:[" + std::to_string(*inode) + "]");
    if (!process)
        return address;
    return *process == "self" ? "this process" : homeOf(*process);
}

} // namespace lab
