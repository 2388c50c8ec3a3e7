#pragma once

#include <string>

class HttpUtil;

// Hears how the exchanges of an HttpUtil end. Every method is optional.
class HttpUtilDelegate {
public:
    virtual ~HttpUtilDelegate() = default;

    // The exchange completed, whatever its HTTP status (a 404 or 500 page is a completion).
    virtual void httputilDidFinishLoading(HttpUtil& util) { (void)util; }
    // The exchange failed at transport level or the object's time-out ran out.
    virtual void httputilDidfailed(HttpUtil& util) { (void)util; }
    // A trace text of the HTML redirect follower.
    virtual void httputilDidDebugMessage(const std::string& message) { (void)message; }
};
