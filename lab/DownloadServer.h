#pragma once

#include "CertificateFiles.h"
#include "RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lab {

// A package download server on a RawTcpServer (plain, or TLS with a lab leaf) for the engine's
// HTTP/1.0 GETs: each connection reads one request (the engine ends its GETs with four more bytes
// "\r\n\r\n" after the head) and takes the next scripted answer in order; a connection with no
// answer left is read and closed unanswered.
class DownloadServer {
public:
    DownloadServer();
    explicit DownloadServer(const CertificateFiles& leaf);
    ~DownloadServer();
    DownloadServer(const DownloadServer&) = delete;
    DownloadServer& operator=(const DownloadServer&) = delete;

    // "http://127.0.0.1:PORT" (https on a TLS server) followed by `pathAndQuery`.
    std::string url(const std::string& pathAndQuery) const;

    // A 200 reply with the package, with or without Content-Length (then the close ends it).
    void servePackage(const std::string& body, bool withContentLength = true);
    // An error page with `status`, with its Content-Length.
    void serveErrorPage(int status, const std::string& page);
    // A 200 reply announcing `announced` bytes whose connection closes after `body`.
    void serveCutShort(const std::string& body, std::size_t announced);
    // Reads the request and holds the connection open, unanswered, until release().
    void hold();
    void release();

    // The requests' heads in the order they came (no bodies: the engine sends GETs).
    std::vector<RecordedRequest> requests() const;
    std::size_t connectionCount() const;
    // Waits until the `count`-th connection has sent its first bytes.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;

    // `size` bytes of a package whose bytes differ from place to place, so that a lost, doubled or
    // misplaced piece shows.
    static std::string package(std::size_t size);

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
