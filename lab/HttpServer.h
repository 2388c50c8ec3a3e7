#pragma once

#include "Answer.h"
#include "CertificateFiles.h"
#include "RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// An HTTP (or HTTPS) server on 127.0.0.1, running on threads of its own: plain on an ephemeral or a
// given port, or HTTPS on an ephemeral one.
//
// Requests are routed by method and raw path (without the query). Each route answers first from
// its FIFO queue of scripted answers, then from its default handler, which may keep state (calls
// to handlers are serialised). Requests no route matches go to the fallback handler, if any, and
// are otherwise answered 404. Every request is recorded before it is answered (see setRecording).
//
// Answers are sent as scripted: no range slicing or compression of the server's own.
//
// A request reaches its route with its body whole. cpp-httplib answers 413 to a form body
// (application/x-www-form-urlencoded) over 8 KB before any route sees it; a server made with a
// largest body takes bodies of every type up to that many bytes instead, and answers 413 to a longer
// one, which is neither recorded nor routed. A multipart form's parts are read and dropped, its body
// left empty, on every server.
class HttpServer {
public:
    using Handler = std::function<Answer(const RecordedRequest&)>;

    // Plain HTTP on `port` (0: an ephemeral one); throws std::runtime_error when it cannot listen
    // there.
    explicit HttpServer(int port = 0);
    // As above, taking request bodies of up to `largestBody` bytes, forms too.
    HttpServer(int port, std::size_t largestBody);
    // HTTPS with the given leaf certificate (see LabCA).
    explicit HttpServer(const CertificateFiles& leaf);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool isTls() const;
    std::string host() const;
    int port() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string baseUrl() const;
    // baseUrl() followed by `pathAndQuery` (which starts with '/').
    std::string url(std::string_view pathAndQuery) const;

    void route(std::string method, std::string path, Handler handler);
    void setFallback(Handler handler);
    void enqueue(std::string method, std::string path, Answer answer);

    // Lets every answer held at this moment go: held answers are sent, hangs are closed.
    void release();

    // Requests are recorded from the start. A server that answers for as long as the process runs
    // and never looks back at them (a fuzzing harness's) stops recording, so that it holds nothing
    // per request; requests(), requestCount() and waitForRequests() see none it receives meanwhile.
    void setRecording(bool recording);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // How many TLS handshakes resumed an earlier session instead of a full one (0 for plain HTTP).
    std::size_t resumedTlsSessions() const;
    // Waits until at least `count` requests have been recorded; false when `limit` ran out first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    // Bytes of trickled answers (Answer::trickle) written so far, all answers together, and a wait
    // until at least `count` of them have been written; false when `limit` ran out first.
    std::size_t trickledBytes() const;
    bool waitForTrickledBytes(std::size_t count, std::chrono::milliseconds limit) const;

    // Stops listening and ends every connection, held ones included; returns once all the
    // server's threads are done. Called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
