#include "RawConnection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <openssl/err.h>

namespace lab {

SslCtxPtr RawConnection::serverContext(const CertificateFiles& leaf, const char* what)
{
    static std::once_flag ignoringBrokenPipes;
    std::call_once(ignoringBrokenPipes, [] { std::signal(SIGPIPE, SIG_IGN); });
    SslCtxPtr context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate_chain_file(context.get(), leaf.certificateFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context.get(), leaf.keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context.get()) != 1)
        throwOpenSslError(what);
    return context;
}

RawConnection::RawConnection(int descriptor, SSL_CTX* tls, int stopDescriptor)
    : descriptor_(descriptor)
    , stopDescriptor_(stopDescriptor)
{
    fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    if (tls) {
        ssl_.reset(SSL_new(tls));
        if (!ssl_ || SSL_set_fd(ssl_.get(), descriptor_) != 1)
            throwOpenSslError("setting up a TLS connection");
    }
}

RawConnection::~RawConnection()
{
    ssl_.reset();
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

RawConnection::Wait RawConnection::waitFor(short events, int wakeDescriptor) const
{
    pollfd watched[3] = {{descriptor_, events, 0}, {stopDescriptor_, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    const nfds_t count = wakeDescriptor >= 0 ? 3 : 2;
    while (true) {
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Stopped;
        }
        if (watched[1].revents)
            return Wait::Stopped;
        if (count == 3 && watched[2].revents)
            return Wait::Woken;
        if (watched[0].revents)
            return Wait::Ready;
    }
}

bool RawConnection::accept()
{
    if (!ssl_)
        return true;
    while (true) {
        const int result = SSL_accept(ssl_.get());
        if (result == 1)
            return true;
        if (!waitForTlsRetry(result))
            return false;
    }
}

// After a TLS call that did not complete with `result`: waits until the socket is ready for what
// the call wants; false when the call failed for good or the server stopped.
bool RawConnection::waitForTlsRetry(int result)
{
    const int error = SSL_get_error(ssl_.get(), result);
    ERR_clear_error();
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        return false;
    return waitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, -1) == Wait::Ready;
}

RawConnection::ReadResult RawConnection::read(std::string& into, int wakeDescriptor)
{
    char buffer[16384];
    while (true) {
        short waitEvents = POLLIN;
        if (ssl_) {
            const int result = SSL_read(ssl_.get(), buffer, sizeof buffer);
            if (result > 0) {
                into.append(buffer, static_cast<size_t>(result));
                return ReadResult::Data;
            }
            const int error = SSL_get_error(ssl_.get(), result);
            ERR_clear_error();
            if (error == SSL_ERROR_WANT_WRITE)
                waitEvents = POLLOUT;
            else if (error != SSL_ERROR_WANT_READ)
                return ReadResult::Closed;
        } else {
            const ssize_t result = recv(descriptor_, buffer, sizeof buffer, 0);
            if (result > 0) {
                into.append(buffer, static_cast<size_t>(result));
                return ReadResult::Data;
            }
            if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return ReadResult::Closed;
        }
        const Wait wait = waitFor(waitEvents, wakeDescriptor);
        if (wait == Wait::Stopped)
            return ReadResult::Closed;
        if (wait == Wait::Woken)
            return ReadResult::Woken;
    }
}

bool RawConnection::write(const std::vector<std::string>& parts)
{
    setCork(true);
    bool written = true;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        written = ssl_ ? writeRecord(part) : writePlain(part);
        if (!written)
            break;
    }
    setCork(false);
    return written;
}

bool RawConnection::writePlain(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t result = send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result > 0) {
            sent += static_cast<size_t>(result);
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waitFor(POLLOUT, -1) != Wait::Ready)
            return false;
    }
    return true;
}

bool RawConnection::writeRecord(const std::string& bytes)
{
    while (true) {
        const int result = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
        if (result > 0)
            return true;
        if (!waitForTlsRetry(result))
            return false;
    }
}

void RawConnection::setCork(bool on)
{
    const int value = on ? 1 : 0;
    setsockopt(descriptor_, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void RawConnection::close()
{
    if (ssl_) {
        SSL_shutdown(ssl_.get());
        ERR_clear_error();
    }
    shutdown(descriptor_, SHUT_WR);
}

} // namespace lab
