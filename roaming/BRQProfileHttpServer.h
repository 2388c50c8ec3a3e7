#pragma once

#include <memory>
#include <string>

// The profile installer's in-process HTTP server: serves one folder on the loopback address only,
// at a port the system picks, on a thread of its own; each request is answered by a
// MyHTTPConnection. Any local process may reach it: a request body past
// MyHTTPConnection::kLargestBody is refused (413), an announced one before it is read, one of
// unannounced length once it passes the bound, and what it began to store is removed.
class BRQProfileHttpServer {
public:
    BRQProfileHttpServer();
    ~BRQProfileHttpServer();
    BRQProfileHttpServer(const BRQProfileHttpServer&) = delete;
    BRQProfileHttpServer& operator=(const BRQProfileHttpServer&) = delete;

    // Starts serving `documentRoot`; `name` titles the index pages. False, with the reason in
    // `error`, when the port cannot be bound. Starting a running server changes nothing.
    bool start(const std::string& documentRoot, const std::string& name, std::string* error = nullptr);
    // Stops listening and waits for the server's thread. Does nothing when not running.
    void stop();

    bool isRunning() const;
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
