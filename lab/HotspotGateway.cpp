#include "HotspotGateway.h"

#include "HotspotGatewayLoginForm.h"
#include "Lab.h"

namespace lab {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

} // namespace

HotspotGateway::HotspotGateway() : HotspotGateway(OperatorBooks(), false) {}

HotspotGateway::HotspotGateway(const OperatorBooks& books) : HotspotGateway(books, true) {}

HotspotGateway::HotspotGateway(const OperatorBooks& books, bool checksCards)
    : cards_(books.cards), network_(books.network), checksCards_(checksCards) {
    server_.route("GET", kProbePath, [this](const RecordedRequest& request) { return probe(request); });
    server_.route("GET", kPortalPath, [this](const RecordedRequest&) { return portal(); });
    server_.route("POST", kLoginPath, [this](const RecordedRequest& request) { return login(request); });
    server_.route("GET", kLogoffPath, [this](const RecordedRequest& request) { return logoff(request); });
    server_.route("GET", kLogoffReplyPath, [this](const RecordedRequest& request) { return logoff(request); });
    server_.route("GET", kOriginPath, [](const RecordedRequest&) {
        return Answer::make(200, HotspotGatewayPages::plain("Corvanta"), kHtml);
    });
}

std::string HotspotGateway::name() const {
    return "hotspot gateway";
}

void HotspotGateway::addSettings(DeploymentSettings& settings) const {
    settings.set("/hotspot/probeUrl", probeUrl());
    settings.set("/hotspot/originatingServer", originatingServer());
    Lab::describe(settings, "/lab/hotspotGateway", server_);
}

HttpServer& HotspotGateway::server() {
    return server_;
}

const HttpServer& HotspotGateway::server() const {
    return server_;
}

std::string HotspotGateway::probeUrl() const {
    return server_.baseUrl();
}

std::string HotspotGateway::portalUrl() const {
    return server_.url(kPortalPath);
}

std::string HotspotGateway::loginUrl() const {
    return server_.url(kLoginPath);
}

std::string HotspotGateway::logoffUrl() const {
    return server_.url(kLogoffPath);
}

std::string HotspotGateway::logoffReplyUrl() const {
    return server_.url(kLogoffReplyPath);
}

std::string HotspotGateway::originatingServer() const {
    return server_.url(kOriginPath);
}

void HotspotGateway::addAccount(const std::string& userName, const std::string& password) {
    std::lock_guard lock(mutex_);
    accounts_[userName] = password;
}

void HotspotGateway::setPortalEntry(PortalEntry entry) {
    std::lock_guard lock(mutex_);
    entry_ = entry;
}

void HotspotGateway::setPortalStyle(HotspotGatewayPages::Style style) {
    std::lock_guard lock(mutex_);
    style_ = style;
}

bool HotspotGateway::internetOpen() const {
    return network_->anyoneOnlineAt(name());
}

void HotspotGateway::setInternetOpen(bool open) {
    if (open)
        network_->setOpenToEveryone(name(), true);
    else
        network_->closeAll(name());
}

int HotspotGateway::sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

std::vector<std::string> HotspotGateway::loginProblems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

Answer HotspotGateway::probe(const RecordedRequest& request) {
    if (network_->isOpen(network_->deviceOf(request)))
        return Answer::make(404, "Not Found", "text/plain");
    std::lock_guard lock(mutex_);
    switch (entry_) {
    case PortalEntry::HttpRedirect:
        return Answer::redirect(302, portalUrl());
    case PortalEntry::MetaRefresh:
        return Answer::make(200, HotspotGatewayPages::metaRefresh(portalUrl()), kHtml);
    case PortalEntry::ScriptRedirect:
        return Answer::make(200, HotspotGatewayPages::scriptRedirect(portalUrl()), kHtml);
    case PortalEntry::Page:
        break;
    }
    return Answer::make(200, HotspotGatewayPages::redirect(loginUrl(), style_), kHtml);
}

Answer HotspotGateway::portal() {
    std::lock_guard lock(mutex_);
    return Answer::make(200, HotspotGatewayPages::redirect(loginUrl(), style_), kHtml);
}

Answer HotspotGateway::login(const RecordedRequest& request) {
    std::string problem;
    std::optional<HotspotGatewayLoginForm> form;
    if (request.header("User-Agent") != kUserAgent)
        problem = "User-Agent is " + request.header("User-Agent").value_or("missing");
    else if (request.header("Content-Type") != kFormContentType)
        problem = "Content-Type is " + request.header("Content-Type").value_or("missing");
    else if (request.header("Content-Length") != std::to_string(request.body.size()))
        problem = "Content-Length is " + request.header("Content-Length").value_or("missing");
    else if (!(form = HotspotGatewayLoginForm::parse(request.body, problem)))
        problem = "form: " + problem;
    else if (form->originatingServer != originatingServer())
        problem = "OriginatingServer is " + form->originatingServer;

    const std::string device = problem.empty() ? network_->deviceOf(request) : std::string();
    std::lock_guard lock(mutex_);
    if (!problem.empty()) {
        problems_.push_back(problem);
        return Answer::make(400, "bad login request: " + problem, "text/plain");
    }
    std::string card;
    if (!admits(device, form->userName, form->password, card))
        return Answer::make(200, HotspotGatewayPages::authenticationReply(100, {}, style_), kHtml);
    network_->open(device, name(), {form->userName, card});
    ++sessions_;
    return Answer::make(
        200, HotspotGatewayPages::authenticationReply(50, logoffUrl() + "?session=" + std::to_string(sessions_), style_),
        kHtml);
}

bool HotspotGateway::admits(const std::string& device, const std::string& userName, const std::string& password,
                            std::string& card) const {
    if (!accounts_.empty()) {
        const auto account = accounts_.find(userName);
        return account != accounts_.end() && account->second == password;
    }
    const std::string name = userName.substr(0, userName.find('@'));
    if (!checksCards_ || !CardStore::isCardNumber(name))
        return !password.empty();
    card = name;
    switch (cards_->check(name, password)) {
    case CardStore::Check::Good:
        return true;
    case CardStore::Check::InUse: {
        // Logging on again with the card its own session uses.
        const auto own = network_->session(device, this->name());
        return own && own->card == name;
    }
    default:
        return false;
    }
}

Answer HotspotGateway::logoff(const RecordedRequest& request) {
    network_->close(network_->deviceOf(request), name());
    std::lock_guard lock(mutex_);
    return Answer::make(200, HotspotGatewayPages::logoffReply(150, style_), kHtml);
}

} // namespace lab
