#pragma once

#include <httplib.h>

#include <chrono>

// An HTTP server (cpp-httplib's, whose routes and options it keeps) held to bounds that a peer
// cannot stretch: each connection serves one request (keep-alive is not offered) and is closed by
// its deadline at the latest, counted from the moment a worker takes it up, however slowly its
// bytes come or go; and stopRequests() ends at once every request under way or still queued, so
// that stop() waits for no peer. A wait for the peer's next bytes, or for room to send, also ends
// after the server's read or write time-out.
class BRQBoundedHttpServer : public httplib::Server {
public:
    // Throws std::system_error when the stop's descriptor cannot be made.
    explicit BRQBoundedHttpServer(std::chrono::milliseconds requestDeadline);
    ~BRQBoundedHttpServer() override;
    BRQBoundedHttpServer(const BRQBoundedHttpServer&) = delete;
    BRQBoundedHttpServer& operator=(const BRQBoundedHttpServer&) = delete;

    // Ends every request under way or queued, now and from now on: each is closed unanswered, or
    // with what it has been sent so far.
    void stopRequests();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds requestDeadline_;
    // Readable once stopRequests() was called (an eventfd).
    int stopped_ = -1;
};
