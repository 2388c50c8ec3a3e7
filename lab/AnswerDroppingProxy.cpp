#include "AnswerDroppingProxy.h"

#include "DeploymentSettings.h"
#include "HttpServer.h"
#include "LoopbackListener.h"
#include "RawConnection.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lab {

namespace {

constexpr const char* kHost = "127.0.0.1";

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct Incoming {
    std::string method;
    std::string target;
    std::string path;
    httplib::Headers headers;
    std::string body;
};

// Reads one request (with a Content-Length body, as the system's clients send) from `connection`,
// keeping what follows it in `buffer`; nothing once the client has gone.
std::optional<Incoming> readRequest(RawConnection& connection, std::string& buffer)
{
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (connection.read(buffer) != RawConnection::ReadResult::Data)
            return std::nullopt;
    }
    Incoming request;
    std::size_t lineEnd = buffer.find("\r\n");
    const std::string line = buffer.substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    const std::size_t secondSpace = line.find(' ', space + 1);
    if (space == std::string::npos || secondSpace == std::string::npos)
        return std::nullopt;
    request.method = line.substr(0, space);
    request.target = line.substr(space + 1, secondSpace - space - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    std::size_t contentLength = 0;
    while (lineEnd < headEnd) {
        const std::size_t start = lineEnd + 2;
        lineEnd = buffer.find("\r\n", start);
        const std::string field = buffer.substr(start, lineEnd - start);
        const std::size_t colon = field.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = field.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        const std::string name = field.substr(0, colon);
        if (sameName(name, "Content-Length"))
            std::from_chars(value.data(), value.data() + value.size(), contentLength);
        request.headers.emplace(name, value);
    }
    const std::size_t bodyStart = headEnd + 4;
    while (buffer.size() < bodyStart + contentLength) {
        if (connection.read(buffer) != RawConnection::ReadResult::Data)
            return std::nullopt;
    }
    request.body = buffer.substr(bodyStart, contentLength);
    buffer.erase(0, bodyStart + contentLength);
    return request;
}

// Framing is the proxy's own on each side.
bool isHopField(std::string_view name)
{
    for (const char* hop : {"Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive", "Host"}) {
        if (sameName(name, hop))
            return true;
    }
    return false;
}

} // namespace

struct AnswerDroppingProxy::Impl {
    explicit Impl(const HttpServer& target)
        : targetHost(target.host())
        , targetPort(target.port())
    {
    }

    struct Drop {
        std::string path;
        On on;
    };

    const std::string targetHost;
    const int targetPort;

    mutable std::mutex mutex;
    std::vector<std::string> paths;
    std::optional<Drop> drop;
    std::size_t dropped = 0;

    // Last, so that its threads are gone before the state they use.
    LoopbackListener listener{[this](int descriptor) { return [this, descriptor] { serve(descriptor); }; }};

    void serve(int descriptor);
    // Records the request; true when its answer is to be dropped.
    bool arrived(const std::string& path, bool reused);
    std::string forward(const Incoming& request) const;
};

bool AnswerDroppingProxy::Impl::arrived(const std::string& path, bool reused)
{
    std::lock_guard lock(mutex);
    paths.push_back(path);
    if (!drop || drop->path != path || (drop->on == On::ReusedConnection && !reused))
        return false;
    drop.reset();
    ++dropped;
    return true;
}

std::string AnswerDroppingProxy::Impl::forward(const Incoming& request) const
{
    httplib::Client client(targetHost, targetPort);
    client.set_decompress(false);
    httplib::Request outgoing;
    outgoing.method = request.method;
    outgoing.path = request.target;
    outgoing.body = request.body;
    for (const auto& [name, value] : request.headers) {
        if (!isHopField(name))
            outgoing.headers.emplace(name, value);
    }
    const httplib::Result result = client.send(outgoing);
    if (!result)
        return "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    // The reason phrase is free text; clients read the code.
    std::string reply = "HTTP/1.1 " + std::to_string(result->status) + " Forwarded\r\n";
    for (const auto& [name, value] : result->headers) {
        if (!isHopField(name))
            reply += name + ": " + value + "\r\n";
    }
    reply += "Content-Length: " + std::to_string(result->body.size()) + "\r\n\r\n" + result->body;
    return reply;
}

void AnswerDroppingProxy::Impl::serve(int descriptor)
{
    RawConnection connection(descriptor, nullptr, listener.stopDescriptor());
    std::string buffer;
    for (bool reused = false;; reused = true) {
        const std::optional<Incoming> request = readRequest(connection, buffer);
        if (!request)
            return;
        const bool dropIt = arrived(request->path, reused);
        const std::string reply = forward(*request);
        if (dropIt || !connection.write({reply})) {
            connection.close();
            return;
        }
    }
}

AnswerDroppingProxy::AnswerDroppingProxy(const HttpServer& target)
    : impl_(std::make_unique<Impl>(target))
{
}

AnswerDroppingProxy::~AnswerDroppingProxy() = default;

int AnswerDroppingProxy::port() const
{
    return impl_->listener.port();
}

std::string AnswerDroppingProxy::baseUrl() const
{
    return std::string("http://") + kHost + ":" + std::to_string(port());
}

void AnswerDroppingProxy::describe(DeploymentSettings& settings, const std::string& pointer) const
{
    settings.set(pointer + "/host", kHost);
    settings.set(pointer + "/port", port());
    settings.set(pointer + "/baseUrl", baseUrl());
}

void AnswerDroppingProxy::dropAnswer(std::string path, On on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->drop = Impl::Drop{std::move(path), on};
}

std::size_t AnswerDroppingProxy::requestCount(const std::string& path) const
{
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(std::count(impl_->paths.begin(), impl_->paths.end(), path));
}

std::size_t AnswerDroppingProxy::droppedCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->dropped;
}

} // namespace lab
