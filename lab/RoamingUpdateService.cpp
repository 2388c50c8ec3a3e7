#include "RoamingUpdateService.h"

#include "DeploymentSettings.h"
#include "Lab.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace lab {

namespace {

// The N of "bytes=N-", or nothing for another form.
std::optional<std::size_t> rangeStart(const std::optional<std::string>& range)
{
    if (!range || range->rfind("bytes=", 0) != 0 || range->back() != '-') {
        return std::nullopt;
    }
    const std::string digits = range->substr(6, range->size() - 7);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(digits));
}

} // namespace

RoamingUpdateService::RoamingUpdateService()
{
    server_.route("POST", kServicePath, [this](const RecordedRequest&) { return versionReply(); });
}

std::string RoamingUpdateService::name() const
{
    return "roaming-update";
}

void RoamingUpdateService::addSettings(DeploymentSettings& settings) const
{
    settings.set("/roaming/updateServiceNamespace", kNamespace);
    settings.set("/roaming/updateSOAPActionHost", server_.host() + ":" + std::to_string(server_.port()));
    Lab::describe(settings, "/lab/roamingUpdate", server_);
}

std::string RoamingUpdateService::serviceUrl() const
{
    return server_.url(kServicePath);
}

std::string RoamingUpdateService::packagePrefix() const
{
    return server_.url("/packages/");
}

void RoamingUpdateService::addPackage(const std::string& packageName, std::string bytes)
{
    {
        std::lock_guard lock(mutex_);
        packages_[packageName] = std::move(bytes);
    }
    server_.route("GET", "/packages/" + packageName,
                  [this, packageName](const RecordedRequest& request) { return packageReply(packageName, request); });
}

void RoamingUpdateService::offerModule(const std::string& module, const std::string& version,
                                       const std::string& packageName, std::optional<std::string> checksum)
{
    std::lock_guard lock(mutex_);
    offers_.push_back({module, version, packageName, std::move(checksum)});
}

void RoamingUpdateService::setReplyMessage(std::string text)
{
    std::lock_guard lock(mutex_);
    replyMessage_ = std::move(text);
}

void RoamingUpdateService::setIgnoresRanges(bool ignores)
{
    std::lock_guard lock(mutex_);
    ignoresRanges_ = ignores;
}

HttpServer& RoamingUpdateService::server()
{
    return server_;
}

std::string RoamingUpdateService::md5Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available");
    }
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

Answer RoamingUpdateService::versionReply() const
{
    std::lock_guard lock(mutex_);
    std::string modules;
    for (const Offer& offer : offers_) {
        const auto package = packages_.find(offer.packageName);
        const std::string checksum =
            offer.checksum ? *offer.checksum : md5Hex(package == packages_.end() ? std::string() : package->second);
        modules += "<module><name>" + offer.module + "</name><version>" + offer.version + "</version><url>" +
                   offer.packageName + "</url><checksum>" + checksum +
                   "</checksum><way>full</way><restart>false</restart></module>";
    }
    const std::string message =
        replyMessage_ ? *replyMessage_ : (offers_.empty() ? "51:No new version" : "50:New version found");
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
        "<soap:Body><checkVersionResponse xmlns=\"" + std::string(kNamespace) + "\">"
        "<BRQUpdateResponse xmlns=\"\"><replyMessage>" + message + "</replyMessage><modules>" + modules +
        "</modules></BRQUpdateResponse></checkVersionResponse></soap:Body></soap:Envelope>";
    return Answer::make(200, body, "text/xml; charset=utf-8");
}

Answer RoamingUpdateService::packageReply(const std::string& packageName, const RecordedRequest& request) const
{
    std::lock_guard lock(mutex_);
    const auto package = packages_.find(packageName);
    if (package == packages_.end()) {
        return Answer::make(404, "no such package");
    }
    const std::string& bytes = package->second;
    const std::optional<std::size_t> start = rangeStart(request.header("Range"));
    if (!start || ignoresRanges_) {
        return Answer::make(200, bytes, "application/octet-stream");
    }
    if (*start >= bytes.size()) {
        return Answer::make(416, "").withHeader("Content-Range", "bytes */" + std::to_string(bytes.size()));
    }
    return Answer::make(206, bytes.substr(*start), "application/octet-stream")
        .withHeader("Content-Range", "bytes " + std::to_string(*start) + "-" + std::to_string(bytes.size() - 1) + "/" +
                                         std::to_string(bytes.size()));
}

} // namespace lab
