#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace lab {

class DeploymentSettings;
class HttpServer;

// A plain-HTTP proxy on 127.0.0.1 in front of a lab server, for roads whose request must reach the
// server only once. It forwards every request it receives to the server, which acts on it, and
// hands the answer back on a connection it keeps alive, except for the request dropAnswer() chose:
// that answer is lost, the proxy closing the connection instead, as a server (or a box on the way)
// that drops a kept-alive connection does. It counts the requests it received.
class AnswerDroppingProxy {
public:
    // Which arrival of the chosen path loses its answer.
    enum class On {
        ReusedConnection,  // the first one on a connection that already carried an answer
        AnyConnection,     // the first one
    };

    explicit AnswerDroppingProxy(const HttpServer& target);
    ~AnswerDroppingProxy();
    AnswerDroppingProxy(const AnswerDroppingProxy&) = delete;
    AnswerDroppingProxy& operator=(const AnswerDroppingProxy&) = delete;

    int port() const;
    // "http://127.0.0.1:PORT".
    std::string baseUrl() const;
    // Writes the proxy's host, port and base URL under the JSON pointer `pointer` (over the
    // target's), so that the system reaches the target through the proxy.
    void describe(DeploymentSettings& settings, const std::string& pointer) const;

    // The answer to the next request for `path` (without query) arriving as `on` says is dropped.
    void dropAnswer(std::string path, On on);

    // Requests received for `path`, each forwarded once.
    std::size_t requestCount(const std::string& path) const;
    // Answers dropped so far.
    std::size_t droppedCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
