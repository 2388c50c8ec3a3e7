#pragma once

// Helpers of the transport and HTTP client tests: the lab's CA as the trusted authority, a fresh
// container root, the run loop served until a condition holds, and recording observers.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "BrokenPipes.h"
#include "CHttpClient.h"
#include "IHttpWebClientObserver.h"
#include "LabCA.h"
#include "LoopSpin.h"
#include "MTcpSocketObserver.h"
#include "Settings.h"
#include "TemporaryHome.h"

namespace transport_test {

inline void trustLabCA()
{
    fnd::Settings::loadText(R"({"tls": {"extraCAFile": ")" + lab::LabCA::shared().caFile() + R"("}})");
}

// Records what a CTcpClient reports, as "connect", "receive", "close", "send", "error:<code>".
class SocketRecorder : public MTcpSocketObserver {
public:
    std::vector<std::string> events;
    std::string received;
    std::function<void(const std::string& event)> afterEvent;

    void OnSocketConnect() override { record("connect"); }
    void OnSocketReceive(const char* bytes, unsigned int count) override
    {
        received.append(bytes, count);
        record("receive");
    }
    void OnSocketClose() override { record("close"); }
    void OnSocketSend() override { record("send"); }
    void OnSocketError(int code) override { record("error:" + std::to_string(code)); }
    int OnSocketVerifySSLCert(const t_SslCertData*) override { return 1; }

    bool saw(const std::string& event) const { return count(event) > 0; }
    std::size_t count(const std::string& event) const
    {
        std::size_t n = 0;
        for (const std::string& e : events) n += e == event;
        return n;
    }
    // The events without the "receive" ones, which come as the bytes happen to arrive.
    std::vector<std::string> withoutReceives() const
    {
        std::vector<std::string> result;
        for (const std::string& e : events) {
            if (e != "receive") result.push_back(e);
        }
        return result;
    }
    bool ended() const
    {
        for (const std::string& e : events) {
            if (e == "close" || e.rfind("error:", 0) == 0) return true;
        }
        return false;
    }

private:
    void record(const std::string& event)
    {
        events.push_back(event);
        if (afterEvent) afterEvent(event);
    }
};

// Records what a CHttpClient reports, as "begin", "headers", "body", "completed", "error". Its
// ReceiveNotify asks for more until `completeAfter` body bytes came (0: never complete).
class HttpRecorder : public IHttpWebClientObserver {
public:
    std::vector<std::string> events;
    std::string body;
    std::size_t completeAfter = 0;
    // Set when ReceiveNotify returned 0.
    bool completionAsked = false;

    void RequestBegin() override { events.push_back("begin"); }
    void ReceiveHeaders() override { events.push_back("headers"); }
    int ReceiveNotify(const char* bytes, int offset, int length) override
    {
        if (events.empty() || events.back() != "body") events.push_back("body");
        body.append(bytes + offset, static_cast<std::size_t>(length));
        if (completeAfter == 0 || body.size() < completeAfter) return length;
        completionAsked = true;
        return 0;
    }
    void RequestCompleted() override { events.push_back("completed"); }
    void RequestError() override { events.push_back("error"); }
    int VerifySSLCert(const t_SslCertData*) override { return 1; }

    bool ended() const
    {
        return !events.empty() && (events.back() == "completed" || events.back() == "error");
    }
    std::size_t endings() const
    {
        std::size_t n = 0;
        for (const std::string& e : events) n += e == "completed" || e == "error";
        return n;
    }
};

}  // namespace transport_test
