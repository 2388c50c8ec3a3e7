#include "WisprGatewayListener.h"

#include "LoopbackListener.h"
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdlib>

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

// The client's address and port and the listener's own port of the connection on `descriptor`.
void noteConnection(int descriptor, RecordedRequest& request)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        request.remoteAddress = text;
        request.remotePort = ntohs(peer.sin_port);
    }
    sockaddr_in own{};
    length = sizeof own;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &length) == 0 && own.sin_family == AF_INET)
        request.localPort = ntohs(own.sin_port);
}

} // namespace

struct WisprGatewayListener::Impl {
    Impl(SslCtxPtr context, Handler requestHandler)
        : handler(std::move(requestHandler))
        , tls(std::move(context))
    {
    }

    Handler handler;
    SslCtxPtr tls;
    // Last, so that its threads are gone before the state they use.
    LoopbackListener listener{[this](int descriptor) { return [this, descriptor] { serve(descriptor); }; }};

    void serve(int descriptor);
    bool readRequest(RawConnection& connection, WisprGatewayRequest& request, std::size_t& requestEnd);
    void drainTrailer(RawConnection& connection, std::string& trailer);
};

void WisprGatewayListener::Impl::serve(int descriptor)
{
    RawConnection connection(descriptor, tls.get(), listener.stopDescriptor());
    WisprGatewayRequest request;
    request.tls = tls != nullptr;
    noteConnection(descriptor, request.request);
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
    : impl_(std::make_unique<Impl>(leaf ? RawConnection::serverContext(*leaf, "loading the WISPr gateway's certificate")
                                        : nullptr,
                                   std::move(handler)))
{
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
    return impl_->listener.port();
}

void WisprGatewayListener::stop()
{
    impl_->listener.stop();
}

} // namespace lab
