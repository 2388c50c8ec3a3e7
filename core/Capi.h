#pragma once

#include "ServiceReply.h"
#include "URLRequest.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sec {
class PublicKey;
}

class HttpUtil;

// The envelope of every request to the system's own service. ec() wraps an operation and its
// parameters with the client facts ("is", "aid", "op", "os", "ov", "dm", "vc", "vn", "si", "ei",
// "ts", "ex"), writes them as JSON and encrypts the text with the RSA public key of the bundle's
// certificate "zentravo.puk" (PKCS#1 v1.5, chunks of the key's block size minus 12 bytes, blocks
// concatenated). de() opens a reply: a 16-byte IV, then AES-128-CBC under the raw MD5 of the last
// envelope's "ts" as decimal text. Because the key comes from the last "ts", a sender keeps one
// request in flight per object.
class Capi {
public:
    static constexpr const char* kServicePath = "/wlanapi/eservice";
    static constexpr const char* kContentType = "application/x-www-form-urlencoded; charset=utf-8";

    Capi();
    ~Capi();
    Capi(const Capi&) = delete;
    Capi& operator=(const Capi&) = delete;

    // The encrypted envelope of `operation` with the parameter dictionary `data` (a null Value puts
    // null under "ex"). Stamps ts(). Nothing when the certificate resource holds no usable key or a
    // chunk does not encrypt: nothing goes out unencrypted.
    std::optional<std::string> ec(const std::string& operation, const fnd::Value& data);
    // The reply's plain bytes; nothing for a reply shorter than the IV or one that does not decrypt
    // under the key of ts().
    std::optional<std::string> de(std::string_view reply) const;

    const std::string& ei() const { return ei_; }
    void setEi(std::string ei) { ei_ = std::move(ei); }
    std::int64_t ts() const { return ts_; }
    void setTs(std::int64_t ts) { ts_ = ts; }

    // The own service's address: "service.baseUrl" of the deployment settings and kServicePath.
    static std::string serviceURL();
    // The POST of ec(operation, data) to serviceURL() with kContentType; nothing when ec() gives
    // nothing. Operations that spend or award points or issue a card ("point.pay", "point.up",
    // "user.signin", "temp.card") are sent at most once: a lost answer fails the exchange instead
    // of the transport sending them again.
    std::optional<fnd::URLRequest> serviceRequest(const std::string& operation, const fnd::Value& data);
    // The check of a finished exchange's reply opened by de(), under `rule`; by default status 200,
    // a non-empty body, a text containing "result" that parses as a non-empty JSON object.
    ServiceReply checkReply(const HttpUtil& util, const ServiceReply::Rule& rule = resultRule()) const;
    // The reply object when checkReply() accepts it under the default rule; nothing otherwise.
    std::optional<fnd::Value> replyOf(const HttpUtil& util) const;
    // The default rule: status 200, a body, the text "result".
    static ServiceReply::Rule resultRule() { return {true, true, "result"}; }

private:
    // What the envelope tells of the application bundle, read once per object.
    struct BundleFacts {
        std::string identifier;
        std::int64_t version = 0;
        std::string shortVersion;
    };

    const sec::PublicKey* getPublicKey();
    const BundleFacts& bundleFacts();

    std::optional<BundleFacts> bundleFacts_;
    std::shared_ptr<const sec::PublicKey> publicKey_;
    bool publicKeyLoaded_ = false;
    std::int64_t ts_ = 0;
    std::string ei_;
};
