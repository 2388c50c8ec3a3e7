#include "HttpServer.h"

#include "Gzip.h"
#include "ServerConnections.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace lab {

namespace {

constexpr const char* kHost = "127.0.0.1";
// How long a connection may stay silent while the server waits for a request, or blocked while it
// writes. A client under load can take seconds between connecting and its first bytes (the first
// TLS client of a process builds its trust store in between); cpp-httplib's 5 seconds would close
// on it and the exchange would fail for no fault of the client's.
constexpr time_t kPatienceSeconds = 60;

// Headers cpp-httplib adds to a request for the handler's convenience; not sent by the client.
bool isAddedByServer(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Headers the server writes itself from the body and connection state.
bool isWrittenByServer(const std::string& name)
{
    return strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "Connection") == 0;
}

RecordedRequest record(const httplib::Request& request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    const size_t question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    if (question != std::string::npos)
        recorded.query = request.target.substr(question + 1);
    recorded.version = request.version;
    for (const auto& [name, value] : request.headers) {
        if (!isAddedByServer(name))
            recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    recorded.time = std::chrono::system_clock::now();
    recorded.remoteAddress = request.remote_addr;
    recorded.remotePort = request.remote_port;
    recorded.localPort = request.local_port;
    return recorded;
}

// cpp-httplib slices bodies for Range requests and compresses them for Accept-Encoding on its
// own, after the handler; the lab sends answers exactly as scripted, so it hides both from it.
void keepAnswerAsScripted(const httplib::Request& request)
{
    auto& editable = const_cast<httplib::Request&>(request);
    editable.ranges.clear();
    editable.headers.erase("Accept-Encoding");
}

// Reads the body of a request routed with its content reader into the request, as cpp-httplib
// reads it for a plain route, but holds a form to `largest` bytes as every other body. The
// library's own limit for a form (8 KB) is compiled into its shared library, the system's package:
// the header only defines CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH and uses it nowhere, so
// defining it here would change nothing. False when the body was not taken whole, the answer's
// status then saying why (413 for one longer than `largest`).
bool takeBody(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader,
              std::size_t largest)
{
    std::string body;
    std::size_t received = 0;
    bool tooLong = false;
    // A body of unannounced length (chunked, or compressed) is held to the bound as it comes.
    const auto count = [&](std::size_t length) {
        tooLong = length > largest - received;
        received += tooLong ? 0 : length;
        return !tooLong;
    };
    bool whole;
    if (request.is_multipart_form_data()) {
        whole = reader([](const httplib::MultipartFormData&) { return true; },
                       [&](const char*, std::size_t length) { return count(length); });
    } else {
        whole = reader([&](const char* data, std::size_t length) {
            if (!count(length))
                return false;
            body.append(data, length);
            return true;
        });
    }
    if (!whole) {
        if (tooLong)
            response.status = 413;
        return false;
    }
    const_cast<httplib::Request&>(request).body = std::move(body);
    return true;
}

// What a trickled answer asks of its server: `pause` waits between two bytes (false when the
// server stops meanwhile), `sent` counts a byte written.
struct TrickleHooks {
    std::function<bool(std::chrono::milliseconds interval)> pause;
    std::function<void()> sent;
};

void write(const Answer& answer, httplib::Response& response, const TrickleHooks& trickle)
{
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        if (!isWrittenByServer(name))
            response.set_header(name, value);
    }
    if (answer.repeatsWithoutEnd) {
        const std::string contentType = response.get_header_value("Content-Type");
        response.headers.erase("Content-Type");  // the provider writes it again
        const std::chrono::milliseconds interval = answer.byteInterval;
        const auto provide = [piece = answer.body, interval, trickle](std::size_t, httplib::DataSink& sink) {
            if (interval.count() <= 0)
                return sink.write(piece.data(), piece.size());  // false once the client is gone
            for (const char byte : piece) {
                if (!trickle.pause(interval) || !sink.write(&byte, 1))
                    return false;
                trickle.sent();
            }
            return true;
        };
        response.set_chunked_content_provider(contentType, provide);
    } else if (answer.gzip) {
        response.set_header("Content-Encoding", "gzip");
        response.body = Gzip::compress(answer.body);
    } else {
        response.body = answer.body;
    }
}

struct Route {
    HttpServer::Handler handler;
    std::deque<Answer> scripted;
};

} // namespace

struct HttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    bool tls = false;
    int port = 0;
    std::thread listener;

    mutable std::mutex routesMutex;
    std::map<std::pair<std::string, std::string>, Route> routes;
    Handler fallback;
    std::mutex handlerMutex;

    mutable std::mutex recordMutex;
    mutable std::condition_variable recorded;
    std::vector<RecordedRequest> requests;
    bool recording = true;
    std::size_t trickledBytes = 0;

    std::mutex holdMutex;
    std::condition_variable holdChanged;
    unsigned long releases = 0;
    bool stopping = false;
    bool stopped = false;

    // Without `largestBody`, bodies are read as cpp-httplib reads them for its plain routes.
    void start(std::unique_ptr<httplib::Server> created, bool isTls, int wantedPort,
               std::optional<std::size_t> largestBody = std::nullopt);
    void serve(const httplib::Request& request, httplib::Response& response);
    Answer answerFor(const RecordedRequest& request);
    unsigned long releaseCount();
    // Waits for a release() after `releasesBefore` of them, or for stop(); true when released.
    bool hold(unsigned long releasesBefore);
    // Waits `interval`, or less when stop() comes first; false then.
    bool pause(std::chrono::milliseconds interval);
    void countTrickledByte();
    void endConnection(const httplib::Request& request, bool reset);
};

void HttpServer::Impl::start(std::unique_ptr<httplib::Server> created, bool isTls, int wantedPort,
                             std::optional<std::size_t> largestBody)
{
    server = std::move(created);
    tls = isTls;
    if (!server->is_valid())
        throw std::runtime_error("lab: cannot set up the HTTP server (certificate or key unreadable?)");
    // Head and body go out in separate writes; without this Nagle's algorithm holds the body
    // back until the client's delayed ACK, some 40 ms per answer.
    server->set_tcp_nodelay(true);
    server->set_read_timeout(kPatienceSeconds, 0);
    server->set_write_timeout(kPatienceSeconds, 0);
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        serve(request, response);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    if (largestBody) {
        // A body announced longer is refused before it is read (and skipped, so that the
        // connection can carry another request).
        server->set_payload_max_length(*largestBody);
        // Requests with a body go to these routes rather than the plain ones above.
        const auto reading = [this, largest = *largestBody](const httplib::Request& request, httplib::Response& response,
                                                            const httplib::ContentReader& reader) {
            if (takeBody(request, response, reader, largest))
                serve(request, response);
        };
        server->Post(".*", reading);
        server->Put(".*", reading);
        server->Patch(".*", reading);
        server->Delete(".*", reading);
    }
    port = wantedPort == 0 ? server->bind_to_any_port(kHost)
                           : server->bind_to_port(kHost, wantedPort) ? wantedPort : -1;
    if (port <= 0)
        throw std::runtime_error("lab: cannot bind an HTTP server on 127.0.0.1");
    listener = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running())
        std::this_thread::yield();
}

void HttpServer::Impl::serve(const httplib::Request& request, httplib::Response& response)
{
    // A release() that follows the recording must let this request go, however soon it comes.
    const unsigned long releasesBefore = releaseCount();
    RecordedRequest recordedRequest = record(request);
    {
        std::lock_guard lock(recordMutex);
        if (recording)
            requests.push_back(recordedRequest);
    }
    recorded.notify_all();

    const Answer answer = answerFor(recordedRequest);
    keepAnswerAsScripted(request);
    switch (answer.kind) {
    case Answer::Kind::Reset:
        endConnection(request, true);
        return;
    case Answer::Kind::Hang:
        hold(releasesBefore);
        endConnection(request, false);
        return;
    case Answer::Kind::Respond:
        if (answer.held && !hold(releasesBefore)) {
            endConnection(request, false);
            return;
        }
        write(answer, response,
              {[this](std::chrono::milliseconds interval) { return pause(interval); },
               [this] { countTrickledByte(); }});
        return;
    }
}

Answer HttpServer::Impl::answerFor(const RecordedRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock(routesMutex);
        auto found = routes.find({request.method, request.path});
        if (found != routes.end() && !found->second.scripted.empty()) {
            Answer answer = std::move(found->second.scripted.front());
            found->second.scripted.pop_front();
            return answer;
        }
        handler = found != routes.end() && found->second.handler ? found->second.handler : fallback;
    }
    if (!handler)
        return Answer::make(404, "Not Found");
    std::lock_guard lock(handlerMutex);
    return handler(request);
}

unsigned long HttpServer::Impl::releaseCount()
{
    std::lock_guard lock(holdMutex);
    return releases;
}

bool HttpServer::Impl::hold(unsigned long releasesBefore)
{
    std::unique_lock lock(holdMutex);
    holdChanged.wait(lock, [&] { return stopping || releases != releasesBefore; });
    return !stopping;
}

bool HttpServer::Impl::pause(std::chrono::milliseconds interval)
{
    std::unique_lock lock(holdMutex);
    return !holdChanged.wait_for(lock, interval, [&] { return stopping; });
}

void HttpServer::Impl::countTrickledByte()
{
    {
        std::lock_guard lock(recordMutex);
        ++trickledBytes;
    }
    recorded.notify_all();
}

void HttpServer::Impl::endConnection(const httplib::Request& request, bool reset)
{
    const int descriptor = ServerConnections::find(port, request.remote_port);
    if (descriptor < 0) {
        std::lock_guard lock(holdMutex);
        if (stopping)
            return;  // stop() has shut the connection down already
        throw std::runtime_error("lab: cannot find the connection of a request to end it");
    }
    ServerConnections::end(descriptor, reset);
}

HttpServer::HttpServer(int port)
    : impl_(std::make_unique<Impl>())
{
    impl_->start(std::make_unique<httplib::Server>(), false, port);
}

HttpServer::HttpServer(int port, std::size_t largestBody)
    : impl_(std::make_unique<Impl>())
{
    impl_->start(std::make_unique<httplib::Server>(), false, port, largestBody);
}

HttpServer::HttpServer(const CertificateFiles& leaf)
    : impl_(std::make_unique<Impl>())
{
    impl_->start(std::make_unique<httplib::SSLServer>(leaf.certificateFile.c_str(), leaf.keyFile.c_str()), true, 0);
}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::isTls() const { return impl_->tls; }

std::size_t HttpServer::resumedTlsSessions() const
{
    if (!impl_->tls)
        return 0;
    return static_cast<std::size_t>(SSL_CTX_sess_hits(static_cast<httplib::SSLServer&>(*impl_->server).ssl_context()));
}
std::string HttpServer::host() const { return kHost; }
int HttpServer::port() const { return impl_->port; }

std::string HttpServer::baseUrl() const
{
    return std::string(impl_->tls ? "https://" : "http://") + kHost + ":" + std::to_string(impl_->port);
}

std::string HttpServer::url(std::string_view pathAndQuery) const
{
    return baseUrl() + std::string(pathAndQuery);
}

void HttpServer::route(std::string method, std::string path, Handler handler)
{
    std::lock_guard lock(impl_->routesMutex);
    impl_->routes[{std::move(method), std::move(path)}].handler = std::move(handler);
}

void HttpServer::setFallback(Handler handler)
{
    std::lock_guard lock(impl_->routesMutex);
    impl_->fallback = std::move(handler);
}

void HttpServer::enqueue(std::string method, std::string path, Answer answer)
{
    std::lock_guard lock(impl_->routesMutex);
    impl_->routes[{std::move(method), std::move(path)}].scripted.push_back(std::move(answer));
}

void HttpServer::release()
{
    {
        std::lock_guard lock(impl_->holdMutex);
        ++impl_->releases;
    }
    impl_->holdChanged.notify_all();
}

void HttpServer::setRecording(bool recording)
{
    std::lock_guard lock(impl_->recordMutex);
    impl_->recording = recording;
}

std::vector<RecordedRequest> HttpServer::requests() const
{
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests;
}

std::size_t HttpServer::requestCount() const
{
    std::lock_guard lock(impl_->recordMutex);
    return impl_->requests.size();
}

bool HttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(impl_->recordMutex);
    return impl_->recorded.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

bool HttpServer::waitForTrickledBytes(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(impl_->recordMutex);
    return impl_->recorded.wait_for(lock, limit, [&] { return impl_->trickledBytes >= count; });
}

std::size_t HttpServer::trickledBytes() const
{
    std::lock_guard lock(impl_->recordMutex);
    return impl_->trickledBytes;
}

void HttpServer::stop()
{
    {
        std::lock_guard lock(impl_->holdMutex);
        if (impl_->stopped)
            return;
        impl_->stopping = true;
        impl_->stopped = true;
    }
    impl_->holdChanged.notify_all();
    impl_->server->stop();
    // Idle keep-alive connections and half-sent requests would otherwise keep the server's
    // workers waiting for their read time-outs.
    ServerConnections::shutDownAll(impl_->port);
    impl_->listener.join();
}

} // namespace lab
