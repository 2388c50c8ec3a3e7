#include "ManagementServer.h"

#include "ManagementServerReplies.h"
#include "RawReply.h"
#include "RawTcpServer.h"

namespace lab {

namespace {

// The end of the engine's request for `action`: its document's end and the four bytes after it.
std::string requestEnd(int action)
{
    const bool endsWithoutLineBreak = action == 1 || action == 8;
    return endsWithoutLineBreak ? "</message>\r\n\r\n" : "</message>\r\n\r\n\r\n";
}

RawReply replyTo(int action, std::vector<std::string> parts)
{
    RawReply reply;
    reply.readUntil = requestEnd(action);
    reply.parts = std::move(parts);
    return reply;
}

} // namespace

struct ManagementServer::Impl {
    RawTcpServer server;

    Impl() = default;
    explicit Impl(const CertificateFiles& leaf)
        : server(leaf)
    {
    }
};

ManagementServer::ManagementServer()
    : impl_(std::make_unique<Impl>())
{
}

ManagementServer::ManagementServer(const CertificateFiles& leaf)
    : impl_(std::make_unique<Impl>(leaf))
{
}

ManagementServer::~ManagementServer() = default;

std::string ManagementServer::url() const
{
    const RawTcpServer& server = impl_->server;
    return std::string(server.isTls() ? "https://" : "http://") + server.host() + ":" + std::to_string(server.port())
           + kPath;
}

void ManagementServer::answer(int action, const std::string& body, int status)
{
    impl_->server.enqueue(replyTo(action, {ManagementServerReplies::http(status, body)}));
}

void ManagementServer::answerRaw(int action, std::string bytes)
{
    impl_->server.enqueue(replyTo(action, {std::move(bytes)}));
}

void ManagementServer::hangUp(int action)
{
    impl_->server.enqueue(replyTo(action, {}));
}

std::vector<ManagementServerRequest> ManagementServer::requests() const
{
    std::vector<ManagementServerRequest> parsed;
    for (const std::string& raw : impl_->server.received())
        parsed.push_back(ManagementServerRequest::parse(raw));
    return parsed;
}

std::size_t ManagementServer::connectionCount() const
{
    return impl_->server.connectionCount();
}

bool ManagementServer::waitForAnswered(std::size_t count, std::chrono::milliseconds limit) const
{
    return impl_->server.waitForClosed(count, limit);
}

void ManagementServer::stop()
{
    impl_->server.stop();
}

} // namespace lab
