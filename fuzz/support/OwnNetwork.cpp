#include "OwnNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_support {

namespace {

[[noreturn]] void refused(const char* step) {
    std::fprintf(stderr, "fuzz: cannot enter a network of its own (%s: %s)\n", step, std::strerror(errno));
    std::abort();
}

void writeProcessFile(const char* path, const std::string& text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) refused(path);
    const bool written = ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    if (!written) refused(path);
}

}  // namespace

void enterOwnNetwork() {
    const uid_t user = ::getuid();
    const gid_t group = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) refused("unshare");
    writeProcessFile("/proc/self/setgroups", "deny");
    writeProcessFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1");
    writeProcessFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");

    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) refused("socket");
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(socket, SIOCGIFFLAGS, &loopback) != 0) refused("reading the loopback interface");
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    if (::ioctl(socket, SIOCSIFFLAGS, &loopback) != 0) refused("raising the loopback interface");
    ::close(socket);
}

}  // namespace fuzz_support
