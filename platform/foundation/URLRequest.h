#pragma once

#include "URLHeaders.h"

#include <cstddef>
#include <optional>
#include <string>

namespace fnd {

// What one HTTP exchange asks for: the address, method, header fields, body, time-out, cache policy
// and whether HTTP redirects are followed.
class URLRequest {
public:
    // No response cache is kept, so every policy loads from the network; callers still say which
    // one they meant.
    enum class CachePolicy {
        UseProtocolCachePolicy,
        ReloadIgnoringLocalCacheData,
        ReturnCacheDataElseLoad,
        ReturnCacheDataDontLoad,
    };

    static constexpr double kDefaultTimeoutInterval = 60.0;
    // Pages, WISPr replies and service replies stay far below this; readers of larger bodies set
    // a limit of their own.
    static constexpr std::size_t kDefaultMaximumBodyLength = 1024 * 1024;

    URLRequest() = default;
    explicit URLRequest(std::string url, CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeoutInterval);

    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }

    const URLHeaders& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
    // Sets (replaces) the field `name`.
    void setValueForHTTPHeaderField(const std::string& value, const std::string& name);
    void removeHTTPHeaderField(const std::string& name) { headers_.remove(name); }

    const std::string& httpBody() const { return body_; }
    void setHTTPBody(std::string body) { body_ = std::move(body); }

    // Seconds the exchange may stay without progress before it fails as timed out. Values of zero
    // or less mean the default.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds);

    // Seconds the whole exchange may take from its start, redirects included, before it fails as
    // timed out however steadily bytes arrive (a peer that trickles its answer never lets the
    // interval above run out). 0, the default, and values below it set no such limit.
    double totalTimeoutInterval() const { return totalTimeoutInterval_; }
    void setTotalTimeoutInterval(double seconds) { totalTimeoutInterval_ = seconds > 0 ? seconds : 0; }

    CachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }

    // When false a 3xx answer is handed to the caller as the response instead of being followed.
    bool followsRedirects() const { return followsRedirects_; }
    void setFollowsRedirects(bool follows) { followsRedirects_ = follows; }

    // A request whose repetition would repeat its effect (an order, a payment, a card issued) goes
    // out on a new connection of its own. libcurl sends a request again, silently, when a kept-alive
    // connection turns out to have been closed without an answer; on a new connection it never
    // does, so the request leaves at most once and a lost answer fails the exchange
    // (URLError::NetworkConnectionLost).
    bool sentAtMostOnce() const { return sentAtMostOnce_; }
    void setSentAtMostOnce(bool once) { sentAtMostOnce_ = once; }

    // The most body bytes (as decoded) the exchange takes in: a reply that grows past it fails
    // with URLError::DataLengthExceedsMaximum and what arrived of it is dropped. 0 takes any
    // length, for readers that write the body to a file as it arrives.
    std::size_t maximumBodyLength() const { return maximumBodyLength_; }
    void setMaximumBodyLength(std::size_t bytes) { maximumBodyLength_ = bytes; }

private:
    std::string url_;
    std::string method_ = "GET";
    URLHeaders headers_;
    std::string body_;
    double timeoutInterval_ = kDefaultTimeoutInterval;
    double totalTimeoutInterval_ = 0;
    CachePolicy cachePolicy_ = CachePolicy::UseProtocolCachePolicy;
    bool followsRedirects_ = true;
    bool sentAtMostOnce_ = false;
    std::size_t maximumBodyLength_ = kDefaultMaximumBodyLength;
};

}  // namespace fnd
