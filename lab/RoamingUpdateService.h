#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// The roaming library's update service. POST kServicePath answers the SOAP "checkVersion"
// request with a BRQUpdateResponse naming every offered module (name, version, package address
// relative to packagePrefix(), MD5 checksum, patch way, restart flag) and a replyMessage
// "<code>:<text>". GET "/packages/<name>" serves a package; "Range: bytes=N-" gets a 206 answer
// with the rest from byte N, so an interrupted download can be resumed. Settings under
// "/roaming" (the service namespace and SOAPAction host) and "/lab/roamingUpdate".
class RoamingUpdateService : public Fake {
public:
    static constexpr const char* kServicePath = "/BRQUpdateService/Service.asmx";
    static constexpr const char* kNamespace = "http://portal.brisca-roaming.example/";

    RoamingUpdateService();

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    std::string serviceUrl() const;
    // "http://127.0.0.1:PORT/packages/": what the configuration store puts before package names.
    std::string packagePrefix() const;

    // Serves `bytes` at packagePrefix() + `packageName`.
    void addPackage(const std::string& packageName, std::string bytes);
    // Names the module in the reply. The checksum is the package's MD5 unless given.
    void offerModule(const std::string& module, const std::string& version, const std::string& packageName,
                     std::optional<std::string> checksum = std::nullopt);
    // The replyMessage text; "50:New version found" while a module is offered, else "51:No new version".
    void setReplyMessage(std::string text);
    // Answers a range request with 200 and the whole package, as a server without resume does.
    void setIgnoresRanges(bool ignores);

    // For scripting failures (enqueue) and reading the recorded requests.
    HttpServer& server();

    static std::string md5Hex(std::string_view bytes);

private:
    struct Offer {
        std::string module;
        std::string version;
        std::string packageName;
        std::optional<std::string> checksum;
    };

    Answer versionReply() const;
    Answer packageReply(const std::string& packageName, const RecordedRequest& request) const;

    mutable std::mutex mutex_;
    std::vector<Offer> offers_;
    std::map<std::string, std::string> packages_;
    std::optional<std::string> replyMessage_;
    bool ignoresRanges_ = false;
    HttpServer server_;
};

} // namespace lab
