#include "RawHttpExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <strings.h>

namespace {

// The socket, closed when it goes out of scope.
class Socket {
public:
    Socket() : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// The transport of one connection, plain or TLS.
class Channel {
public:
    Channel(int descriptor, SSL* ssl) : descriptor_(descriptor), ssl_(ssl) {}

    bool writeAll(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const long written = ssl_ ? SSL_write(ssl_, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                                      : ::send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written <= 0) return false;
            sent += static_cast<std::size_t>(written);
        }
        return true;
    }

    // Appends what arrives next; false at the end of the stream or on an error.
    bool readSome(std::string& into) {
        char buffer[16384];
        quickAcknowledgements();
        const long received = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (received <= 0) return false;
        into.append(buffer, static_cast<std::size_t>(received));
        return true;
    }

private:
    // Asks the kernel to acknowledge what arrives at once; it falls back to delayed
    // acknowledgements by itself, so this is asked before every read.
    void quickAcknowledgements() const {
        const int on = 1;
        ::setsockopt(descriptor_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }

    int descriptor_;
    SSL* ssl_;
};

// The Content-Length of an answer head (up to its blank line); -1 when it has none.
long contentLength(const std::string& head) {
    static constexpr char kName[] = "\r\ncontent-length:";
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        if (::strncasecmp(head.c_str() + at, kName, sizeof kName - 1) == 0)
            return std::strtol(head.c_str() + at + sizeof kName - 1, nullptr, 10);
    }
    return -1;
}

}  // namespace

bool rawHttpExchange(int port, SSL_CTX* tls, const std::string& request, std::string& answer) {
    answer.clear();
    Socket socket;
    if (socket.descriptor() < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.descriptor(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
    const int on = 1;
    ::setsockopt(socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    std::unique_ptr<SSL, SslFree> ssl;
    if (tls != nullptr) {
        ssl.reset(SSL_new(tls));
        if (!ssl || SSL_set_fd(ssl.get(), socket.descriptor()) != 1 ||
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), "127.0.0.1") != 1 || SSL_connect(ssl.get()) != 1)
            return false;
    }
    Channel channel(socket.descriptor(), ssl.get());
    if (!channel.writeAll(request)) return false;

    std::size_t headEnd;
    while ((headEnd = answer.find("\r\n\r\n")) == std::string::npos) {
        if (!channel.readSome(answer)) return false;
    }
    headEnd += 4;
    const long length = contentLength(answer.substr(0, headEnd));
    if (length < 0) {
        while (channel.readSome(answer)) {
        }
    } else {
        while (answer.size() < headEnd + static_cast<std::size_t>(length)) {
            if (!channel.readSome(answer)) return false;
        }
    }
    if (ssl) SSL_shutdown(ssl.get());
    return true;
}
