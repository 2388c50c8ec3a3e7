#pragma once
// A blocking TCP client on 127.0.0.1, plain or TLS (OpenSSL), for the lab's own tests.

#include <memory>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

class LoopbackClient {
public:
    // Connects to 127.0.0.1:`port` from the loopback address `from` (another 127.x.y.z address
    // is another client as servers tell them apart).
    explicit LoopbackClient(int port, const std::string& from = "127.0.0.1");
    ~LoopbackClient();

    // Starts TLS, trusting only `caFile` (none when empty) and checking `host` (an IP address or
    // a DNS name). `readAhead` lets OpenSSL take every byte the socket has on each read. Returns
    // X509_V_OK when the peer verified, else the verification (or -1 for another) failure.
    long startTls(const std::string& caFile, const std::string& host, bool readAhead = false);

    void send(std::string_view bytes);
    // One read call: what one recv (or one SSL_read, i.e. at most one TLS record) returns.
    std::string readOnce();
    // Everything up to the end of the stream.
    std::string readAll();
    // errno of the last read that failed (0 when the last read succeeded or met the end).
    int lastReadError() const;
    // True when TLS records were read from the socket but not yet handed out.
    bool hasBufferedRecords() const;

private:
    int descriptor_ = -1;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int lastReadError_ = 0;
};
