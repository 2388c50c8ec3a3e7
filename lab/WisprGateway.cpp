#include "WisprGateway.h"

#include "DeploymentSettings.h"
#include "LabCA.h"
#include "WisprGatewayListener.h"
#include "WisprGatewayPages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace lab {

namespace {

constexpr const char* kHost = "127.0.0.1";
using Fields = WisprGatewayPages::Fields;

std::vector<std::string> pageAnswer(const std::string& body, const Fields& headers = {})
{
    return {WisprGatewayPages::response(200, headers, body)};
}

std::vector<std::string> blockAnswer(const std::string& message, const Fields& fields)
{
    return pageAnswer(WisprGatewayPages::pageWithBlock(WisprGatewayPages::block(message, fields)));
}

} // namespace

struct WisprGateway::Impl {
    static constexpr const char* kName = "wispr";

    explicit Impl(std::shared_ptr<Network> shared) : network(std::move(shared)) {}

    const std::shared_ptr<Network> network;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<WisprGatewayRequest> recorded;
    std::map<std::string, std::deque<std::vector<std::string>>> scripted;
    std::map<std::string, std::string> accounts;
    std::set<std::string> heldPaths;
    ProbeStyle probeStyle = ProbeStyle::WisprPage;
    bool loginOverTls = false;
    int pendingPolls = 0;
    int pollDelay = 1;
    int refusalCode = 100;
    std::string pendingUser;
    bool loginPending = false;
    int pollsMade = 0;

    // Made last, so that no request arrives before the state above exists.
    std::unique_ptr<WisprGatewayListener> plain;
    std::unique_ptr<WisprGatewayListener> secure;

    std::string address(const std::string& path, bool tls) const
    {
        const WisprGatewayListener& listener = tls ? *secure : *plain;
        return std::string(tls ? "https://" : "http://") + kHost + ":" + std::to_string(listener.port()) + path;
    }
    std::string gatewayAddress(const std::string& path) const { return address(path, loginOverTls); }

    std::vector<std::string> answer(const WisprGatewayRequest& request);
    std::vector<std::string> answerProbe(bool online);
    std::vector<std::string> redirectPage();
    std::vector<std::string> answerLogin(const std::string& device, const std::string& body);
    std::vector<std::string> answerPoll(const std::string& device);
    bool accepts(const std::string& name, const std::string& password) const;
};

std::vector<std::string> WisprGateway::Impl::answer(const WisprGatewayRequest& request)
{
    const std::string device = network->deviceOf(request.request);
    std::unique_lock lock(mutex);
    recorded.push_back(request);
    changed.notify_all();

    const std::string& path = request.request.path;
    changed.wait(lock, [&] { return heldPaths.count(path) == 0; });
    auto queue = scripted.find(path);
    if (queue != scripted.end() && !queue->second.empty()) {
        std::vector<std::string> parts = std::move(queue->second.front());
        queue->second.pop_front();
        return parts;
    }
    if (path == kPortalPath)
        return network->isOpen(device) ? pageAnswer(WisprGatewayPages::openPage()) : redirectPage();
    if (path == kLoginPath)
        return answerLogin(device, request.request.body);
    if (path == kPollPath)
        return answerPoll(device);
    if (path == kLogoffPath) {
        network->close(device, kName);
        return blockAnswer("LogoffReply", {{"MessageType", "130"}, {"ResponseCode", "150"}});
    }
    if (path == kAbortPath) {
        loginPending = false;
        return blockAnswer("AbortLoginReply", {{"MessageType", "150"}, {"ResponseCode", "151"}});
    }
    return answerProbe(network->isOpen(device));
}

std::vector<std::string> WisprGateway::Impl::answerProbe(bool online)
{
    if (online)
        return pageAnswer(WisprGatewayPages::openPage());
    const std::string portal = address(kPortalPath, false);
    switch (probeStyle) {
    case ProbeStyle::WisprPage:
        break;
    case ProbeStyle::Location:
        return {WisprGatewayPages::response(302, {{"Location", portal}}, "")};
    case ProbeStyle::Refresh:
        return pageAnswer("<html><body>Redirecting...</body></html>", {{"Refresh", "0; url=" + portal}});
    case ProbeStyle::MetaRefresh:
        return pageAnswer(WisprGatewayPages::metaRefreshPage(portal));
    case ProbeStyle::Proxy:
        return blockAnswer("Proxy", {{"MessageType", "110"}, {"ResponseCode", "200"}, {"NextURL", portal}});
    }
    return redirectPage();
}

std::vector<std::string> WisprGateway::Impl::redirectPage()
{
    return blockAnswer("Redirect", {{"AccessProcedure", "1.0"},
                                    {"AccessLocation", "lab"},
                                    {"LocationName", "Lab hotspot"},
                                    {"LoginURL", gatewayAddress(kLoginPath)},
                                    {"AbortLoginURL", gatewayAddress(kAbortPath)},
                                    {"MessageType", "100"},
                                    {"ResponseCode", "0"}});
}

bool WisprGateway::Impl::accepts(const std::string& name, const std::string& password) const
{
    if (accounts.empty())
        return !name.empty() && !password.empty();
    const auto account = accounts.find(name);
    return account != accounts.end() && account->second == password;
}

std::vector<std::string> WisprGateway::Impl::answerLogin(const std::string& device, const std::string& body)
{
    const std::string name = WisprGatewayRequest::formField(body, "UserName");
    if (!accepts(name, WisprGatewayRequest::formField(body, "Password"))) {
        return blockAnswer("AuthenticationReply", {{"MessageType", "120"},
                                                   {"ResponseCode", std::to_string(refusalCode)},
                                                   {"ReplyMessage", "Login failed"}});
    }
    if (pendingPolls > 0) {
        pendingUser = name;
        loginPending = true;
        pollsMade = 0;
        return blockAnswer("AuthenticationReply", {{"MessageType", "120"},
                                                   {"ResponseCode", "201"},
                                                   {"LoginResultsURL", gatewayAddress(kPollPath)},
                                                   {"Delay", std::to_string(pollDelay)}});
    }
    network->open(device, kName, {name, ""});
    return blockAnswer("AuthenticationReply", {{"MessageType", "120"},
                                               {"ResponseCode", "50"},
                                               {"ReplyMessage", "Login succeeded"},
                                               {"LogoffURL", gatewayAddress(kLogoffPath)}});
}

std::vector<std::string> WisprGateway::Impl::answerPoll(const std::string& device)
{
    if (!loginPending)
        return blockAnswer("AuthenticationPollReply", {{"MessageType", "140"}, {"ResponseCode", "100"}});
    if (++pollsMade < pendingPolls) {
        return blockAnswer("AuthenticationPollReply", {{"MessageType", "140"},
                                                       {"ResponseCode", "201"},
                                                       {"Delay", std::to_string(pollDelay)}});
    }
    loginPending = false;
    network->open(device, kName, {pendingUser, ""});
    return blockAnswer("AuthenticationPollReply", {{"MessageType", "140"},
                                                   {"ResponseCode", "50"},
                                                   {"LogoffURL", gatewayAddress(kLogoffPath)}});
}

WisprGateway::WisprGateway(const LabCA& ca, const OperatorBooks& books)
    : impl_(std::make_unique<Impl>(books.network))
{
    Impl& impl = *impl_;
    impl.plain = std::make_unique<WisprGatewayListener>(
        nullptr, [&impl](const WisprGatewayRequest& request) { return impl.answer(request); });
    impl.secure = std::make_unique<WisprGatewayListener>(
        &ca.validLeaf(), [&impl](const WisprGatewayRequest& request) { return impl.answer(request); });
}

WisprGateway::~WisprGateway()
{
    stop();
}

std::string WisprGateway::name() const
{
    return "wispr";
}

void WisprGateway::addSettings(DeploymentSettings& settings) const
{
    settings.set("/engine/probeUrl", probeUrl());
    for (const bool tls : {false, true}) {
        const std::string pointer = tls ? "/lab/wispr/https" : "/lab/wispr/http";
        settings.set(pointer + "/host", kHost);
        settings.set(pointer + "/port", port(tls));
        settings.set(pointer + "/baseUrl", url("", tls));
    }
}

int WisprGateway::port(bool tls) const
{
    return (tls ? impl_->secure : impl_->plain)->port();
}

std::string WisprGateway::url(const std::string& pathAndQuery, bool tls) const
{
    return impl_->address(pathAndQuery, tls);
}

std::string WisprGateway::probeUrl() const
{
    return url("", false);
}

void WisprGateway::addAccount(const std::string& user, const std::string& password)
{
    std::lock_guard lock(impl_->mutex);
    impl_->accounts[user] = password;
}

void WisprGateway::setProbeStyle(ProbeStyle style)
{
    std::lock_guard lock(impl_->mutex);
    impl_->probeStyle = style;
}

void WisprGateway::setLoginOverTls(bool tls)
{
    std::lock_guard lock(impl_->mutex);
    impl_->loginOverTls = tls;
}

void WisprGateway::setPendingPolls(int polls, int delaySeconds)
{
    std::lock_guard lock(impl_->mutex);
    impl_->pendingPolls = polls;
    impl_->pollDelay = delaySeconds;
}

void WisprGateway::setRefusalCode(int code)
{
    std::lock_guard lock(impl_->mutex);
    impl_->refusalCode = code;
}

bool WisprGateway::loggedIn() const
{
    return impl_->network->anyoneOnlineAt(Impl::kName);
}

std::string WisprGateway::loggedInUser() const
{
    return impl_->network->latestUserAt(Impl::kName);
}

void WisprGateway::enqueue(const std::string& path, std::vector<std::string> parts)
{
    std::lock_guard lock(impl_->mutex);
    impl_->scripted[path].push_back(std::move(parts));
}

void WisprGateway::enqueue(const std::string& path, const std::string& response)
{
    enqueue(path, std::vector<std::string>{response});
}

void WisprGateway::holdAnswers(const std::string& path)
{
    std::lock_guard lock(impl_->mutex);
    impl_->heldPaths.insert(path);
}

void WisprGateway::releaseHeldAnswers()
{
    std::lock_guard lock(impl_->mutex);
    impl_->heldPaths.clear();
    impl_->changed.notify_all();
}

std::vector<WisprGatewayRequest> WisprGateway::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::size_t WisprGateway::requestCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded.size();
}

bool WisprGateway::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->recorded.size() >= count; });
}

void WisprGateway::stop()
{
    releaseHeldAnswers();
    impl_->plain->stop();
    impl_->secure->stop();
}

} // namespace lab
