#include "MicroblogServiceFake.h"

#include "FormDecoding.h"
#include "Lab.h"
#include "LabCA.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace lab {

namespace {

// The decoded fields of a query or form body, first value of each name.
std::map<std::string, std::string> fieldsOf(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        const std::string name = formDecoded(pair.substr(0, equals));
        if (!fields.count(name))
            fields[name] = equals == std::string::npos ? std::string() : formDecoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

std::string field(const std::map<std::string, std::string>& fields, const std::string& name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

Answer jsonAnswer(int status, const nlohmann::json& body)
{
    return Answer::make(status, body.dump(), "application/json");
}

Answer errorAnswer(int status, const std::string& error, int code)
{
    return jsonAnswer(status, {{"error", error}, {"error_code", code}});
}

// Counts characters of UTF-8 text.
std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

} // namespace

MicroblogServiceFake::MicroblogServiceFake(const LabCA& ca)
    : https_(ca.validLeaf())
{
    https_.route("GET", "/oauth2/authorize", [this](const RecordedRequest& request) { return authorize(request); });
    https_.route("POST", "/oauth2/access_token", [this](const RecordedRequest& request) { return accessToken(request); });
    https_.route("POST", "/2/statuses/update.json", [this](const RecordedRequest& request) { return updateStatus(request); });
}

std::string MicroblogServiceFake::name() const
{
    return "microblog";
}

void MicroblogServiceFake::addSettings(DeploymentSettings& settings) const
{
    settings.set("/kits/weibo/apiBaseUrl", https_.baseUrl());
    settings.set("/kits/weibo/appKey", kAppKey);
    settings.set("/kits/weibo/appSecret", kAppSecret);
    settings.set("/kits/weibo/redirectUri", kRedirectUri);
}

HttpServer& MicroblogServiceFake::https()
{
    return https_;
}

void MicroblogServiceFake::refuseNextAuthorization()
{
    std::lock_guard lock(mutex_);
    refuseNext_ = true;
}

std::vector<std::string> MicroblogServiceFake::exchangedCodes() const
{
    std::lock_guard lock(mutex_);
    return exchanged_;
}

std::vector<std::string> MicroblogServiceFake::statuses() const
{
    std::lock_guard lock(mutex_);
    return statuses_;
}

Answer MicroblogServiceFake::authorize(const RecordedRequest& request)
{
    const auto fields = fieldsOf(request.query);
    if (field(fields, "client_id") != kAppKey || field(fields, "response_type") != "code")
        return errorAnswer(400, "invalid_client", 21323);
    if (field(fields, "redirect_uri") != kRedirectUri)
        return errorAnswer(400, "redirect_uri_mismatch", 21322);
    std::lock_guard lock(mutex_);
    if (refuseNext_) {
        refuseNext_ = false;
        return Answer::redirect(302, std::string(kRedirectUri) + "?error_uri=%2Foauth2%2Fauthorize&error=access_denied"
                                                                 "&error_description=user%20denied&error_code=21330");
    }
    const std::string code = "c0de" + std::to_string(++issued_) + "f9a3";
    codes_[code] = true;
    return Answer::redirect(302, std::string(kRedirectUri) + "?code=" + code);
}

Answer MicroblogServiceFake::accessToken(const RecordedRequest& request)
{
    const auto fields = fieldsOf(request.body);
    if (field(fields, "client_id") != kAppKey || field(fields, "client_secret") != kAppSecret)
        return errorAnswer(400, "invalid_client", 21323);
    if (field(fields, "grant_type") != "authorization_code" || field(fields, "redirect_uri") != kRedirectUri)
        return errorAnswer(400, "invalid_request", 21323);
    std::lock_guard lock(mutex_);
    const std::string code = field(fields, "code");
    const auto found = codes_.find(code);
    if (found == codes_.end() || !found->second)
        return errorAnswer(400, "invalid_grant", 21325);
    found->second = false;
    exchanged_.push_back(code);
    const std::string token = "2.00tok" + std::to_string(tokens_.size() + 1) + "e5b";
    tokens_.push_back(token);
    return jsonAnswer(200, {{"access_token", token}, {"uid", kUid}, {"expires_in", kLifetime}, {"remind_in", "798114"}});
}

Answer MicroblogServiceFake::updateStatus(const RecordedRequest& request)
{
    const auto fields = fieldsOf(request.body);
    std::lock_guard lock(mutex_);
    if (std::find(tokens_.begin(), tokens_.end(), field(fields, "access_token")) == tokens_.end())
        return errorAnswer(401, "invalid_access_token", 21332);
    const std::string status = field(fields, "status");
    if (status.empty() || characters(status) > 140)
        return errorAnswer(400, "text too long or empty", 20012);
    statuses_.push_back(status);
    return jsonAnswer(200, {{"id", static_cast<long long>(3500000000LL + static_cast<long long>(statuses_.size()))},
                            {"text", status}});
}

} // namespace lab
