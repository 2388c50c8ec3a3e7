#pragma once

#include <chrono>
#include <memory>
#include <string>

// The profile installer's in-process HTTP server: serves one folder on the loopback address only,
// at a port the system picks, on a thread of its own; each request is answered by a
// MyHTTPConnection. Any local process may reach it, so what it sends is bounded: a file it uploads
// goes to a folder of uploads of its own and never replaces what the server serves; a request body
// past MyHTTPConnection::kLargestBody is refused (413), an announced one before it is read, one of
// unannounced length once it passes the bound, and what it began to store is removed; and each
// request is served until its deadline at the latest (kRequestDeadline), however slowly its bytes
// come, so that peers that trickle hold a worker only that long and stop() waits for none of them.
class BRQProfileHttpServer {
public:
    // The longest one request is served, from the moment a worker takes it up: a browser fetches a
    // profile of a few kilobytes over the loopback address in moments.
    static constexpr std::chrono::seconds kRequestDeadline{10};

    BRQProfileHttpServer();
    ~BRQProfileHttpServer();
    BRQProfileHttpServer(const BRQProfileHttpServer&) = delete;
    BRQProfileHttpServer& operator=(const BRQProfileHttpServer&) = delete;

    // Starts serving `documentRoot`, storing uploads in `uploadFolder` (made owner-only at the first
    // upload; a folder apart from the served one); `name` titles the index pages. False, with the
    // reason in `error`, when the server cannot be set up or the port cannot be bound. Starting a
    // running server changes nothing.
    bool start(const std::string& documentRoot, const std::string& uploadFolder, const std::string& name,
               std::string* error = nullptr);
    // Stops listening, ends the requests under way and waits for the server's threads: in bounded
    // time, whatever the peers do. Does nothing when not running.
    void stop();

    bool isRunning() const;
    int port() const;

    // For tests: the deadline of each request of the servers started from now on (kRequestDeadline
    // until then).
    void setRequestDeadline(std::chrono::milliseconds deadline);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::chrono::milliseconds requestDeadline_ = kRequestDeadline;
};
