#pragma once

#include "CertificateFiles.h"
#include "WisprGatewayRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lab {

// One listener of the WISPr gateway on 127.0.0.1 with an ephemeral port, plain or TLS, serving
// each connection on a thread of its own as an HTTP/1.0 server: it reads one request (the head and
// a body of Content-Length bytes), asks the handler for the answer, writes the answer's parts
// (each part one TLS record over TLS), reads what the client still sends after its request (the
// engine's extra "\r\n\r\n") until that blank line, the client's close or a two-second limit,
// and closes the connection. An answer without parts closes the connection unanswered.
class WisprGatewayListener {
public:
    using Handler = std::function<std::vector<std::string>(const WisprGatewayRequest&)>;

    // Plain when `leaf` is null.
    WisprGatewayListener(const CertificateFiles* leaf, Handler handler);
    ~WisprGatewayListener();
    WisprGatewayListener(const WisprGatewayListener&) = delete;
    WisprGatewayListener& operator=(const WisprGatewayListener&) = delete;

    bool isTls() const;
    int port() const;

    // Stops listening and closes every connection; returns once all threads are done.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
