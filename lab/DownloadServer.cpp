#include "DownloadServer.h"

#include "RawReply.h"
#include "RawTcpServer.h"
#include "WisprGatewayRequest.h"

namespace lab {

namespace {

// The engine's GET: the head's blank line and four more bytes.
constexpr const char* kRequestEnd = "\r\n\r\n\r\n\r\n";

std::string head(int status, const std::string& reason, const std::string& contentType, const std::string& extra)
{
    return "HTTP/1.0 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType + "\r\n" + extra
           + "\r\n";
}

std::string lengthField(std::size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

RawReply afterRequest(std::string bytes)
{
    RawReply reply;
    reply.readUntil = kRequestEnd;
    reply.parts.push_back(std::move(bytes));
    return reply;
}

} // namespace

struct DownloadServer::Impl {
    RawTcpServer server;

    Impl() = default;
    explicit Impl(const CertificateFiles& leaf)
        : server(leaf)
    {
    }
};

DownloadServer::DownloadServer()
    : impl_(std::make_unique<Impl>())
{
}

DownloadServer::DownloadServer(const CertificateFiles& leaf)
    : impl_(std::make_unique<Impl>(leaf))
{
}

DownloadServer::~DownloadServer() = default;

std::string DownloadServer::url(const std::string& pathAndQuery) const
{
    const RawTcpServer& server = impl_->server;
    return std::string(server.isTls() ? "https://" : "http://") + server.host() + ":" + std::to_string(server.port())
           + pathAndQuery;
}

void DownloadServer::servePackage(const std::string& body, bool withContentLength)
{
    const std::string extra = withContentLength ? lengthField(body.size()) : std::string();
    impl_->server.enqueue(afterRequest(head(200, "OK", "application/octet-stream", extra) + body));
}

void DownloadServer::serveErrorPage(int status, const std::string& page)
{
    impl_->server.enqueue(afterRequest(head(status, "Error", "text/html", lengthField(page.size())) + page));
}

void DownloadServer::serveCutShort(const std::string& body, std::size_t announced)
{
    impl_->server.enqueue(afterRequest(head(200, "OK", "application/octet-stream", lengthField(announced)) + body));
}

void DownloadServer::hold()
{
    RawReply reply;
    reply.readUntil = kRequestEnd;
    reply.hold = true;
    impl_->server.enqueue(std::move(reply));
}

void DownloadServer::release()
{
    impl_->server.release();
}

std::vector<RecordedRequest> DownloadServer::requests() const
{
    std::vector<RecordedRequest> parsed;
    for (const std::string& raw : impl_->server.received()) {
        RecordedRequest request;
        const std::size_t end = raw.find("\r\n\r\n");
        if (end != std::string::npos)
            WisprGatewayRequest::parseHead(raw.substr(0, end + 4), request);
        parsed.push_back(std::move(request));
    }
    return parsed;
}

std::size_t DownloadServer::connectionCount() const
{
    return impl_->server.connectionCount();
}

bool DownloadServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    return count == 0 || impl_->server.waitForReceived(count - 1, 1, limit);
}

std::string DownloadServer::package(std::size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

void DownloadServer::stop()
{
    impl_->server.stop();
}

} // namespace lab
