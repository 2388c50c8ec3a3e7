#include "WisprGatewayListener.h"

#include "OpenSslPtr.h"
#include "RawConnection.h"
#include "WakePipe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lab {

namespace {

constexpr std::size_t kMaxHead = 65536;
constexpr int kTrailerWaitSeconds = 2;

// A descriptor that becomes readable `seconds` from now (-1 when it cannot be made).
int timerDescriptor(int seconds)
{
    const int descriptor = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    itimerspec after{};
    after.it_value.tv_sec = seconds;
    timerfd_settime(descriptor, 0, &after, nullptr);
    return descriptor;
}

std::size_t contentLength(const RecordedRequest& request)
{
    const std::optional<std::string> value = request.header("Content-Length");
    return value ? static_cast<std::size_t>(std::strtoull(value->c_str(), nullptr, 10)) : 0;
}

} // namespace

struct WisprGatewayListener::Impl {
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Handler handler;
    SslCtxPtr tls;
    int listener = -1;
    int port = 0;
    WakePipe stopping;
    std::thread acceptor;
    std::list<Worker> workers; // touched by the acceptor thread, then by stop()
    std::mutex mutex;
    bool stopped = false;

    ~Impl()
    {
        if (listener >= 0)
            close(listener);
    }

    void listen();
    void acceptLoop();
    void serve(int descriptor);
    bool readRequest(RawConnection& connection, WisprGatewayRequest& request, std::size_t& requestEnd);
    void drainTrailer(RawConnection& connection, std::string& trailer);
};

void WisprGatewayListener::Impl::listen()
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, SOMAXCONN) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("lab: the WISPr gateway cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
}

void WisprGatewayListener::Impl::acceptLoop()
{
    while (true) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {stopping.waitDescriptor(), POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents)
            return;
        const int descriptor = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0)
            continue;
        workers.remove_if([](Worker& worker) {
            if (!*worker.done)
                return false;
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers.push_back({std::thread([this, descriptor, done] {
                               serve(descriptor);
                               *done = true;
                           }),
                           done});
    }
}

void WisprGatewayListener::Impl::serve(int descriptor)
{
    RawConnection connection(descriptor, tls.get(), stopping.waitDescriptor());
    WisprGatewayRequest request;
    request.tls = tls != nullptr;
    std::size_t requestEnd = 0;
    if (connection.accept() && readRequest(connection, request, requestEnd)) {
        std::string trailer = request.raw.substr(requestEnd);
        request.raw.resize(requestEnd);
        const std::vector<std::string> parts = handler(request);
        if (!parts.empty() && connection.write(parts))
            drainTrailer(connection, trailer);
    }
    connection.close();
}

bool WisprGatewayListener::Impl::readRequest(RawConnection& connection, WisprGatewayRequest& request,
                                             std::size_t& requestEnd)
{
    std::size_t headEnd;
    while ((headEnd = request.raw.find("\r\n\r\n")) == std::string::npos) {
        if (request.raw.size() > kMaxHead || connection.read(request.raw) != RawConnection::ReadResult::Data)
            return false;
    }
    headEnd += 4;
    if (!WisprGatewayRequest::parseHead(request.raw.substr(0, headEnd), request.request))
        return false;
    requestEnd = headEnd + contentLength(request.request);
    while (request.raw.size() < requestEnd) {
        if (connection.read(request.raw) != RawConnection::ReadResult::Data)
            return false;
    }
    request.request.body = request.raw.substr(headEnd, requestEnd - headEnd);
    request.request.time = std::chrono::system_clock::now();
    return true;
}

void WisprGatewayListener::Impl::drainTrailer(RawConnection& connection, std::string& trailer)
{
    const int limit = timerDescriptor(kTrailerWaitSeconds);
    while (trailer.find("\r\n\r\n") == std::string::npos) {
        if (connection.read(trailer, limit) != RawConnection::ReadResult::Data)
            break;
    }
    if (limit >= 0)
        close(limit);
}

WisprGatewayListener::WisprGatewayListener(const CertificateFiles* leaf, Handler handler)
    : impl_(std::make_unique<Impl>())
{
    impl_->handler = std::move(handler);
    if (leaf) {
        // OpenSSL writes through the socket without MSG_NOSIGNAL: a client that has gone must not
        // end the process.
        signal(SIGPIPE, SIG_IGN);
        impl_->tls.reset(SSL_CTX_new(TLS_server_method()));
        if (!impl_->tls || SSL_CTX_use_certificate_chain_file(impl_->tls.get(), leaf->certificateFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(impl_->tls.get(), leaf->keyFile.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(impl_->tls.get()) != 1)
            throwOpenSslError("loading the WISPr gateway's certificate");
    }
    impl_->listen();
}

WisprGatewayListener::~WisprGatewayListener()
{
    stop();
}

bool WisprGatewayListener::isTls() const
{
    return impl_->tls != nullptr;
}

int WisprGatewayListener::port() const
{
    return impl_->port;
}

void WisprGatewayListener::stop()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped)
            return;
        impl_->stopped = true;
    }
    impl_->stopping.raise();
    impl_->acceptor.join();
    for (Impl::Worker& worker : impl_->workers)
        worker.thread.join();
    impl_->workers.clear();
}

} // namespace lab
