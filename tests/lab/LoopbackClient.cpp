#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <stdexcept>

LoopbackClient::LoopbackClient(int port, const std::string& from)
{
    descriptor_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1
        || bind(descriptor_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
        throw std::runtime_error("cannot bind to " + from);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (descriptor_ < 0 || connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to the lab server");
    // A server that never answers fails the test instead of blocking it.
    const timeval limit{10, 0};
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

LoopbackClient::~LoopbackClient()
{
    if (ssl_)
        SSL_free(ssl_);
    if (context_)
        SSL_CTX_free(context_);
    close(descriptor_);
}

long LoopbackClient::startTls(const std::string& caFile, const std::string& host, bool readAhead)
{
    context_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context_, caFile.c_str(), nullptr) != 1)
        throw std::runtime_error("cannot load " + caFile);
    SSL_CTX_set_read_ahead(context_, readAhead ? 1 : 0);
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, descriptor_);
    X509_VERIFY_PARAM* parameters = SSL_get0_param(ssl_);
    if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) != 1) {
        ERR_clear_error();
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
    }
    const bool connected = SSL_connect(ssl_) == 1;
    ERR_clear_error();
    const long verification = SSL_get_verify_result(ssl_);
    if (verification != X509_V_OK)
        return verification;
    return connected ? X509_V_OK : -1;
}

void LoopbackClient::send(std::string_view bytes)
{
    if (ssl_) {
        if (SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
            throw std::runtime_error("TLS write failed");
    } else if (::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("write failed");
    }
}

std::string LoopbackClient::readOnce()
{
    char buffer[65536];
    errno = 0;
    const long count = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(descriptor_, buffer, sizeof buffer, 0);
    lastReadError_ = count < 0 ? errno : 0;
    ERR_clear_error();
    return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
}

std::string LoopbackClient::readAll()
{
    std::string all;
    for (std::string part = readOnce(); !part.empty(); part = readOnce())
        all += part;
    return all;
}

int LoopbackClient::lastReadError() const
{
    return lastReadError_;
}

bool LoopbackClient::hasBufferedRecords() const
{
    return ssl_ && SSL_has_pending(ssl_) == 1;
}
