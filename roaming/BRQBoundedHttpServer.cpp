#include "BRQBoundedHttpServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// The numeric address and port of `address`.
void addressAndPort(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST] = "";
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, nullptr, 0,
                      NI_NUMERICHOST) == 0)
        ip = host;
    if (address.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

// A connection's socket as the server reads and writes it: every wait for it ends by the request's
// deadline, after the wait's own time-out, or once the server stops its requests.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int socket, int stopped, Clock::time_point deadline, std::chrono::microseconds readTimeout,
                   std::chrono::microseconds writeTimeout)
        : socket_(socket), stopped_(stopped), deadline_(deadline), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

    bool is_readable() const override { return ready(POLLIN, readTimeout_); }
    bool is_writable() const override { return ready(POLLOUT, writeTimeout_); }

    ssize_t read(char* ptr, size_t size) override {
        if (!is_readable()) return -1;
        for (;;) {
            const ssize_t count = ::recv(socket_, ptr, size, 0);
            if (count >= 0 || errno != EINTR) return count;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t count = ::send(socket_, ptr, size, MSG_NOSIGNAL);
            if (count >= 0 || errno != EINTR) return count;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressAndPort(address, length, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            addressAndPort(address, length, ip, port);
    }

    socket_t socket() const override { return socket_; }

private:
    // Whether the socket is ready for `events` (or has an error or hang-up to tell) before the
    // deadline, within `timeout`, and before the server stops its requests.
    bool ready(short events, std::chrono::microseconds timeout) const {
        const Clock::time_point until = std::min(deadline_, Clock::now() + timeout);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd watched[2] = {{socket_, events, 0}, {stopped_, POLLIN, 0}};
            const int count = ::poll(watched, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 || watched[1].revents != 0) return false;
            if (watched[0].revents != 0) return true;
        }
    }

    int socket_;
    int stopped_;
    Clock::time_point deadline_;
    std::chrono::microseconds readTimeout_;
    std::chrono::microseconds writeTimeout_;
};

}  // namespace

BRQBoundedHttpServer::BRQBoundedHttpServer(std::chrono::milliseconds requestDeadline)
    : requestDeadline_(requestDeadline), stopped_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (stopped_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    set_keep_alive_max_count(1);
}

BRQBoundedHttpServer::~BRQBoundedHttpServer() { ::close(stopped_); }

void BRQBoundedHttpServer::stopRequests() {
    const std::uint64_t one = 1;
    // Once readable, the descriptor stays so: a failed write can only mean it already is.
    (void)!::write(stopped_, &one, sizeof one);
}

bool BRQBoundedHttpServer::process_and_close_socket(socket_t sock) {
    using std::chrono::seconds;
    using std::chrono::microseconds;
    DeadlineStream stream(sock, stopped_, Clock::now() + requestDeadline_,
                          seconds(read_timeout_sec_) + microseconds(read_timeout_usec_),
                          seconds(write_timeout_sec_) + microseconds(write_timeout_usec_));
    bool closedByPeer = false;
    const bool served = process_request(stream, true, closedByPeer, nullptr);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}
