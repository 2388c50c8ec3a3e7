#pragma once

#include "CertificateFiles.h"
#include "RawReply.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lab {

// A TCP listener on 127.0.0.1 (plain on an ephemeral or a given port, or TLS with a lab leaf on an
// ephemeral one) for clients that speak their protocol by hand. Each accepted connection takes the next scripted
// RawReply (then the default reply, which closes at once unless changed) and the bytes it
// receives are recorded per connection, in the order connections were accepted.
class RawTcpServer {
public:
    // Plain on `port` (0: an ephemeral one); throws std::runtime_error when it cannot listen there.
    explicit RawTcpServer(int port = 0);
    explicit RawTcpServer(const CertificateFiles& leaf);
    ~RawTcpServer();
    RawTcpServer(const RawTcpServer&) = delete;
    RawTcpServer& operator=(const RawTcpServer&) = delete;

    bool isTls() const;
    std::string host() const;
    int port() const;

    void enqueue(RawReply reply);
    void setDefaultReply(RawReply reply);

    std::size_t connectionCount() const;
    // Bytes received so far, one entry per accepted connection.
    std::vector<std::string> received() const;
    // Waits until `count` connections have been closed by the server (their reply written, or
    // their client gone); false when `limit` ran out first.
    bool waitForClosed(std::size_t count, std::chrono::milliseconds limit) const;
    // Waits until connection `index` has received at least `bytes` bytes.
    bool waitForReceived(std::size_t index, std::size_t bytes, std::chrono::milliseconds limit) const;

    // Closes every connection held at this moment.
    void release();
    // Stops listening and closes every connection; returns once all threads are done.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
