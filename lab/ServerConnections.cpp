#include "ServerConnections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

namespace lab {

namespace {

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

int localPort(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return portOf(address);
}

int remotePort(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    return portOf(address);
}

std::vector<int> openSockets()
{
    std::vector<int> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        const int descriptor = std::atoi(name.c_str());
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (!linkError && target.rfind("socket:", 0) == 0)
            sockets.push_back(descriptor);
    }
    if (error)
        std::cerr << "lab: cannot list open descriptors: " << error.message() << "\n";
    return sockets;
}

} // namespace

int ServerConnections::find(int local, int remote)
{
    for (int descriptor : openSockets()) {
        if (localPort(descriptor) == local && remotePort(descriptor) == remote)
            return descriptor;
    }
    return -1;
}

void ServerConnections::end(int descriptor, bool reset)
{
    if (reset) {
        const linger abortive{1, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    } else {
        shutdown(descriptor, SHUT_RDWR);
    }
    const int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (placeholder < 0 || dup3(placeholder, descriptor, O_CLOEXEC) < 0) {
        std::cerr << "lab: cannot end a connection\n";
        shutdown(descriptor, SHUT_RDWR);
    }
    if (placeholder >= 0)
        close(placeholder);
}

void ServerConnections::shutDownAll(int local)
{
    for (int descriptor : openSockets()) {
        if (localPort(descriptor) == local && remotePort(descriptor) > 0)
            shutdown(descriptor, SHUT_RDWR);
    }
}

} // namespace lab
