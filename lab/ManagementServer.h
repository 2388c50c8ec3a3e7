#pragma once

#include "CertificateFiles.h"
#include "ManagementServerRequest.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lab {

// The engine's management server on a RawTcpServer (plain, or TLS with a lab leaf). Each
// connection carries one request ("action=NN" and an XML document, see ManagementServerRequest)
// and takes the next scripted answer in order; a connection with no answer left is read and
// closed unanswered. An answer is written once the whole request has arrived: the engine ends
// the login and version-check documents with "</message>", the others with "</message>\r\n", and
// sends four more bytes "\r\n\r\n" after every body, so the answer names the action it answers.
// Reply bodies come from ManagementServerReplies.
class ManagementServer {
public:
    static constexpr const char* kPath = "/pelorus/manage";

    ManagementServer();
    explicit ManagementServer(const CertificateFiles& leaf);
    ~ManagementServer();
    ManagementServer(const ManagementServer&) = delete;
    ManagementServer& operator=(const ManagementServer&) = delete;

    // "http://127.0.0.1:PORT/pelorus/manage" (https on a TLS server).
    std::string url() const;

    // Answers the next request, one of `action`, with `body` in an HTTP/1.0 reply of `status`
    // with its Content-Length.
    void answer(int action, const std::string& body, int status = 200);
    // Answers with these bytes as they stand (a reply cut short, a broken head).
    void answerRaw(int action, std::string bytes);
    // Reads the request and closes the connection without a byte.
    void hangUp(int action);

    std::vector<ManagementServerRequest> requests() const;
    std::size_t connectionCount() const;
    // Waits until `count` connections have been answered and closed.
    bool waitForAnswered(std::size_t count, std::chrono::milliseconds limit) const;

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
