#pragma once

#include <string_view>

namespace fnd {

class URLConnection;
class URLError;
class URLResponse;

// Receives the events of one URLConnection on the run loop that started it. Every method is
// optional. After finish or failure, or once the connection is cancelled, nothing more arrives.
class URLConnectionDelegate {
public:
    virtual ~URLConnectionDelegate() = default;

    // The head of the final answer (a followed redirect is not reported).
    virtual void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) {
        (void)connection;
        (void)response;
    }
    // A piece of the body, decoded when the answer was gzip or deflate encoded.
    virtual void connectionDidReceiveData(URLConnection& connection, std::string_view data) {
        (void)connection;
        (void)data;
    }
    // The exchange completed, whatever its HTTP status.
    virtual void connectionDidFinishLoading(URLConnection& connection) { (void)connection; }
    // A transport failure or the request's time-out.
    virtual void connectionDidFailWithError(URLConnection& connection, const URLError& error) {
        (void)connection;
        (void)error;
    }
};

}  // namespace fnd
