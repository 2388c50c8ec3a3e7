#include "TimeCardBalanceService.h"

#include "Lab.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace lab {

namespace {

constexpr const char* kXml = "text/xml; charset=utf-8";

// The text of the first <name ...>text</name> element of `body`.
std::optional<std::string> elementText(const std::string& body, const std::string& name) {
    const std::size_t open = body.find("<" + name);
    if (open == std::string::npos)
        return std::nullopt;
    const std::size_t start = body.find('>', open);
    const std::size_t end = body.find("</" + name + ">", open);
    if (start == std::string::npos || end == std::string::npos || end < start)
        return std::nullopt;
    return body.substr(start + 1, end - start - 1);
}

std::string fault(const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soapenv:Body><soapenv:Fault><faultcode>soapenv:Client</faultcode><faultstring>" +
           text + "</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
}

} // namespace

TimeCardBalanceService::TimeCardBalanceService(const OperatorBooks& books) : cards_(books.cards) {
    server_.route("POST", kServicePath, [this](const RecordedRequest& request) { return answer(request); });
}

std::string TimeCardBalanceService::name() const {
    return "time-card balance";
}

void TimeCardBalanceService::addSettings(DeploymentSettings& settings) const {
    settings.set("/hotspot/timeCardServiceUrl", server_.baseUrl());
    Lab::describe(settings, "/lab/timeCardBalance", server_);
}

HttpServer& TimeCardBalanceService::server() {
    return server_;
}

const HttpServer& TimeCardBalanceService::server() const {
    return server_;
}

std::string TimeCardBalanceService::serviceUrl() const {
    return server_.url(kServicePath);
}

void TimeCardBalanceService::setBalance(const std::string& account, const std::string& balance) {
    std::lock_guard lock(mutex_);
    balances_[account] = balance;
}

std::vector<std::string> TimeCardBalanceService::accountsAsked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

std::vector<std::string> TimeCardBalanceService::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

std::string TimeCardBalanceService::balanceOf(long long seconds) {
    if (seconds <= 0)
        return "0";
    // Half a millionth of margin keeps the product clear of the seconds below in binary arithmetic.
    const double millionthsOfHours = std::ceil(static_cast<double>(seconds) * 1e6 / 3600.0 + 0.5);
    char text[48];
    std::snprintf(text, sizeof text, "-%.6f", millionthsOfHours / 1e6);
    return text;
}

std::string TimeCardBalanceService::reply(const std::string& resultCode, const std::string& balance) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<soapenv:Body>\n"
        "<ns1:getChcardUserBalanceResponse soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""
        " xmlns:ns1=\"http://ws.chcard.corvanta.example\">\n"
        "<getChcardUserBalanceReturn href=\"#id0\"/>\n"
        "</ns1:getChcardUserBalanceResponse>\n"
        "<multiRef id=\"id0\" soapenc:root=\"0\" xsi:type=\"ns2:ChcardBalance\""
        " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ns2=\"http://ws.chcard.corvanta.example\">\n";
    if (!balance.empty())
        body += "<balance xsi:type=\"xsd:string\">" + balance + "</balance>\n";
    body += "<resultCode xsi:type=\"xsd:string\">" + resultCode +
            "</resultCode>\n</multiRef>\n</soapenv:Body>\n</soapenv:Envelope>\n";
    return body;
}

Answer TimeCardBalanceService::answer(const RecordedRequest& request) {
    std::string problem;
    const auto account = elementText(request.body, "userAccount");
    const auto stamp = elementText(request.body, "timeStamp");
    if (request.header("Content-Type") != "text/html; charset=utf-8")
        problem = "Content-Type is " + request.header("Content-Type").value_or("missing");
    else if (request.header("SOAPAction") != "\"\"")
        problem = "SOAPAction is " + request.header("SOAPAction").value_or("missing");
    else if (!account || account->empty())
        problem = "no userAccount";
    else if (!stamp || stamp->size() != 14 ||
             !std::all_of(stamp->begin(), stamp->end(), [](unsigned char c) { return std::isdigit(c); }))
        problem = "timeStamp is not yyyyMMddhhmmss";

    std::lock_guard lock(mutex_);
    if (!problem.empty()) {
        problems_.push_back(problem);
        return Answer::make(500, fault(problem), kXml);
    }
    asked_.push_back(*account);
    if (const auto balance = balances_.find(*account); balance != balances_.end())
        return Answer::make(200, reply("0", balance->second), kXml);
    if (const auto card = cards_->find(*account))
        return Answer::make(200, reply("0", balanceOf(card->seconds)), kXml);
    return Answer::make(200, reply("1", {}), kXml);
}

} // namespace lab
