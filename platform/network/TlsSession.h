#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace net {

// The TLS client side of one connection, kept apart from the socket: bytes from the peer go in
// with receive(), bytes for the peer come out of takeOutput().
class TlsSession {
public:
    enum class Result { Ok, WantRead, Closed, Failed };

    // A session that checks the peer's certificate chain and validity dates against fnd::TlsTrust
    // and its name against `host` (an IP literal as an address; a name is also sent as SNI).
    // Nothing, with `error` set, when the trust store cannot be loaded.
    static std::unique_ptr<TlsSession> create(const std::string& host, std::string& error);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Runs the handshake as far as the received bytes allow.
    Result handshake();
    // Appends up to `maxLength` decrypted bytes to `out` (Ok when it appended some).
    Result read(std::string& out, std::size_t maxLength);
    // Encrypts `data`; false when the session has failed.
    bool write(const std::uint8_t* data, std::size_t length);
    // Queues a close_notify alert.
    void shutdown();

    void receive(const char* data, std::size_t length);
    // The peer closed its side of the socket.
    void receiveEnd();
    // Appends the bytes waiting for the peer to `out` and forgets them.
    void takeOutput(std::string& out);

    // Why the last call failed.
    const std::string& errorMessage() const;

private:
    struct Key {
        explicit Key() = default;
    };

public:
    explicit TlsSession(Key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
