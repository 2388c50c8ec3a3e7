#include "URLRequest.h"

namespace fnd {

URLRequest::URLRequest(std::string url, CachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy) {
    setTimeoutInterval(timeoutInterval);
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& name) const {
    return headers_.value(name);
}

void URLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& name) {
    headers_.set(name, value);
}

void URLRequest::setTimeoutInterval(double seconds) {
    timeoutInterval_ = seconds > 0 ? seconds : kDefaultTimeoutInterval;
}

}  // namespace fnd
