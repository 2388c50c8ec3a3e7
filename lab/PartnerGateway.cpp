#include "PartnerGateway.h"

#include "DeploymentSettings.h"
#include "FormDecoding.h"
#include "Lab.h"

#include <cctype>

namespace lab {

namespace {

Answer htmlPage(const std::string& body)
{
    return Answer::make(200, body, "text/html; charset=utf-8");
}

} // namespace

PartnerGateway::PartnerGateway(const OperatorBooks& books)
    : network_(books.network)
{
    addRoutes();
}

PartnerGateway::PartnerGateway(const CertificateFiles& leaf, const OperatorBooks& books)
    : network_(books.network)
    , server_(leaf)
{
    addRoutes();
}

void PartnerGateway::addRoutes()
{
    server_.route("GET", kCheckPath, [this](const RecordedRequest& request) { return checkPage(request); });
    server_.route("GET", kPortalPath, [](const RecordedRequest&) {
        return htmlPage("<html><head><meta http-equiv=\"refresh\" content=\"0; url=" + std::string(kGatewayPath) +
                        "?from=portal\"></head><body>Welcome to the partner hotspot</body></html>");
    });
    server_.route("GET", kGatewayPath, [this](const RecordedRequest&) {
        // The login address with an entity in its query, as gateways write it inside XML.
        const std::string login = url(kLoginPath) + "?sid=7f3a&amp;lang=en";
        return htmlPage("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html><head><title>Hotspot</title></head><body>\n"
                        "<!--\n" +
                        wisprBlock({{"AccessProcedure", "1.0"},
                                    {"AccessLocation", "partner-lab"},
                                    {"LocationName", kLocationName},
                                    {"LoginURL", login},
                                    {"AbortLoginURL", url(kAbortPath)},
                                    {"MessageType", "100"},
                                    {"ResponseCode", "0"}}) +
                        "\n-->\n</body></html>");
    });
    server_.route("POST", kLoginPath, [this](const RecordedRequest& request) { return loginReply(request); });
    server_.route("GET", kLoginResultPath, [this](const RecordedRequest& request) { return loginOutcome(request); });
    server_.route("GET", kPollPath, [this](const RecordedRequest& request) { return pollReply(request); });
    server_.route("GET", kLogoffPath, [this](const RecordedRequest& request) { return logoffReply(request); });
    server_.route("GET", kAbortPath, [](const RecordedRequest&) {
        return htmlPage(wisprBlock({{"MessageType", "150"}, {"ResponseCode", "151"}}));
    });
}

std::string PartnerGateway::name() const
{
    return "partner-gateway";
}

void PartnerGateway::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/lab/partnerGateway", server_);
}

std::string PartnerGateway::url(const std::string& pathAndQuery) const
{
    return server_.url(pathAndQuery);
}

std::string PartnerGateway::loginUrl() const
{
    return url(kLoginPath) + "?sid=7f3a&lang=en";
}

void PartnerGateway::setCredentials(std::string userName, std::string password)
{
    std::lock_guard lock(mutex_);
    userName_ = std::move(userName);
    password_ = std::move(password);
}

void PartnerGateway::setPolls(int polls)
{
    std::lock_guard lock(mutex_);
    polls_ = polls;
}

void PartnerGateway::setPollDelay(int seconds)
{
    std::lock_guard lock(mutex_);
    pollDelay_ = seconds;
}

void PartnerGateway::setLoginRedirected(bool redirected)
{
    std::lock_guard lock(mutex_);
    loginRedirected_ = redirected;
}

void PartnerGateway::setLoginResponseCode(std::optional<int> code)
{
    std::lock_guard lock(mutex_);
    loginResponseCode_ = code;
}

bool PartnerGateway::loggedIn() const
{
    return network_->anyoneOnlineAt(name());
}

void PartnerGateway::setLoggedIn(bool loggedIn)
{
    if (loggedIn)
        network_->setOpenToEveryone(name(), true);
    else
        network_->closeAll(name());
}

std::optional<std::map<std::string, std::string>> PartnerGateway::lastLoginForm() const
{
    std::lock_guard lock(mutex_);
    return lastLoginForm_;
}

int PartnerGateway::pollsServed() const
{
    std::lock_guard lock(mutex_);
    return pollsServed_;
}

HttpServer& PartnerGateway::server()
{
    return server_;
}

std::string PartnerGateway::wisprBlock(const std::map<std::string, std::string>& elements)
{
    std::string block = "<WISPAccessGatewayParam xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:noNamespaceSchemaLocation=\"http://www.acmewisp.com/WISPAccessGatewayParam.xsd\">\n<Reply>\n";
    for (const auto& [name, value] : elements) block += "<" + name + ">" + value + "</" + name + ">\n";
    return block + "</Reply>\n</WISPAccessGatewayParam>";
}

std::map<std::string, std::string> PartnerGateway::decodeForm(const std::string& body)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string piece = body.substr(start, end - start);
        if (const std::size_t equals = piece.find('='); equals != std::string::npos) {
            fields[formDecoded(piece.substr(0, equals))] = formDecoded(piece.substr(equals + 1));
        }
        start = end + 1;
    }
    return fields;
}

Answer PartnerGateway::checkPage(const RecordedRequest& request) const
{
    if (network_->isOpen(network_->deviceOf(request))) {
        return htmlPage("<html><head><title>Partner Online</title></head><body>You are on the internet.</body></html>");
    }
    return Answer::redirect(302, url(kPortalPath));
}

Answer PartnerGateway::loginReply(const RecordedRequest& request)
{
    {
        std::lock_guard lock(mutex_);
        lastLoginForm_ = decodeForm(request.body);
        const bool accepted = (*lastLoginForm_)["UserName"] == userName_ && (*lastLoginForm_)["Password"] == password_;
        if (!accepted) {
            return htmlPage(wisprBlock({{"MessageType", "120"}, {"ResponseCode", "100"}, {"ReplyMessage", "Login refused"}}));
        }
        acceptedUser_ = (*lastLoginForm_)["UserName"];
        if (loginRedirected_) return Answer::redirect(302, kLoginResultPath);
    }
    return loginOutcome(request);
}

Answer PartnerGateway::loginOutcome(const RecordedRequest& request)
{
    const std::string device = network_->deviceOf(request);
    std::lock_guard lock(mutex_);
    if (loginResponseCode_) {
        return htmlPage(wisprBlock({{"MessageType", "120"}, {"ResponseCode", std::to_string(*loginResponseCode_)}}));
    }
    if (polls_ > 0) {
        pollsServed_ = 0;
        return htmlPage(wisprBlock({{"MessageType", "120"},
                                    {"ResponseCode", "201"},
                                    {"ReplyMessage", "Authentication pending"},
                                    {"LoginResultsURL", url(kPollPath)},
                                    {"Delay", std::to_string(pollDelay_)}}));
    }
    network_->open(device, name(), {acceptedUser_, ""});
    return htmlPage(wisprBlock({{"MessageType", "120"},
                                {"ResponseCode", "50"},
                                {"ReplyMessage", "Login succeeded"},
                                {"LogoffURL", url(kLogoffPath)}}));
}

Answer PartnerGateway::pollReply(const RecordedRequest& request)
{
    const std::string device = network_->deviceOf(request);
    std::lock_guard lock(mutex_);
    ++pollsServed_;
    if (pollsServed_ < polls_) {
        return htmlPage(wisprBlock({{"MessageType", "140"},
                                    {"ResponseCode", "201"},
                                    {"LoginResultsURL", url(kPollPath)},
                                    {"Delay", std::to_string(pollDelay_)}}));
    }
    network_->open(device, name(), {acceptedUser_, ""});
    return htmlPage(wisprBlock({{"MessageType", "140"},
                                {"ResponseCode", "50"},
                                {"ReplyMessage", "Login succeeded"},
                                {"LogoffURL", url(kLogoffPath)}}));
}

Answer PartnerGateway::logoffReply(const RecordedRequest& request)
{
    network_->close(network_->deviceOf(request), name());
    return htmlPage(wisprBlock({{"MessageType", "130"}, {"ResponseCode", "150"}}));
}

} // namespace lab
