#include "Capi.h"

#include "DeviceType.h"
#include "HttpUtil.h"
#include "SecDataManager.h"

#include "Bundle.h"
#include "Clock.h"
#include "Cryptor.h"
#include "Device.h"
#include "Json.h"
#include "Log.h"
#include "Md5.h"
#include "PublicKey.h"
#include "Settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <span>
#include <string_view>

namespace {

constexpr std::size_t kIvSize = 16;

// The operations that spend or award points or issue a card: sent at most once
// (fnd::URLRequest::setSentAtMostOnce).
constexpr std::string_view kOnceOperations[] = {"point.pay", "point.up", "user.signin", "temp.card"};

std::int64_t versionNumber(const std::string& version) {
    std::int64_t number = 0;
    std::from_chars(version.data(), version.data() + version.size(), number);
    return number;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Capi::Capi() = default;
Capi::~Capi() = default;

const sec::PublicKey* Capi::getPublicKey() {
    if (!publicKeyLoaded_) {
        publicKeyLoaded_ = true;
        publicKey_ = SecDataManager::bundleKey();
    }
    return publicKey_.get();
}

const Capi::BundleFacts& Capi::bundleFacts() {
    if (!bundleFacts_) {
        const fnd::Bundle& bundle = fnd::Bundle::main();
        bundleFacts_ = BundleFacts{bundle.infoString("CFBundleIdentifier"), versionNumber(bundle.infoString("CFBundleVersion")),
                                   bundle.infoString("CFBundleShortVersionString")};
    }
    return *bundleFacts_;
}

std::optional<std::string> Capi::ec(const std::string& operation, const fnd::Value& data) {
    const BundleFacts& bundle = bundleFacts();
    ts_ = static_cast<std::int64_t>(std::trunc(fnd::Clock::now() * 1000));
    fnd::Value envelope = fnd::Value::dictionary({
        {"is", false},
        {"aid", bundle.identifier},
        {"op", operation},
        {"os", "IOS"},
        {"ov", ui::Device::currentDevice().systemVersion()},
        {"dm", deviceType()},
        {"vc", bundle.version},
        {"vn", bundle.shortVersion},
        {"si", ""},
        {"ei", ei_},
        {"ts", ts_},
        {"ex", data},
    });
    const std::string json = fnd::Json::write(envelope);

    const sec::PublicKey* key = getPublicKey();
    if (!key) return std::nullopt;
    sec::Result<sec::Bytes> blocks = key->encryptInChunks(bytesOf(json));
    if (!blocks) {
        fnd::Log::error("SecKeyEncrypt fail. Error Code: " + std::to_string(static_cast<int>(blocks.error().code)) + " (" +
                        blocks.error().message + ")");
        return std::nullopt;
    }
    return std::string(blocks.value().begin(), blocks.value().end());
}

std::optional<std::string> Capi::de(std::string_view reply) const {
    if (reply.size() < kIvSize) return std::nullopt;
    const fnd::Md5::Digest key = fnd::Md5::digest(std::to_string(ts_));
    sec::Result<sec::Bytes> plain = sec::Cryptor::decrypt(sec::Cryptor::Algorithm::aes128, key,
                                                          bytesOf(reply.substr(0, kIvSize)), bytesOf(reply.substr(kIvSize)));
    if (!plain) return std::nullopt;
    return std::string(plain.value().begin(), plain.value().end());
}

std::string Capi::serviceURL() {
    return fnd::Settings::shared().string("service.baseUrl") + kServicePath;
}

std::optional<fnd::URLRequest> Capi::serviceRequest(const std::string& operation, const fnd::Value& data) {
    std::optional<std::string> body = ec(operation, data);
    if (!body) return std::nullopt;
    fnd::URLRequest request(serviceURL());
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField(kContentType, "Content-Type");
    request.setHTTPBody(std::move(*body));
    request.setSentAtMostOnce(std::find(std::begin(kOnceOperations), std::end(kOnceOperations), operation) !=
                              std::end(kOnceOperations));
    return request;
}

ServiceReply Capi::checkReply(const HttpUtil& util, const ServiceReply::Rule& rule) const {
    return ServiceReply::read(util, rule, [this](std::string_view body) { return de(body); });
}

std::optional<fnd::Value> Capi::replyOf(const HttpUtil& util) const {
    ServiceReply reply = checkReply(util);
    if (!reply) return std::nullopt;
    return reply.object();
}
