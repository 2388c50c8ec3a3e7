#include "OwnServiceFake.h"

#include "Lab.h"
#include "OwnServiceCipher.h"
#include "RsaIdentity.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#ifndef TIVORO_OWN_SERVICE_KEY_FILE
#error "TIVORO_OWN_SERVICE_KEY_FILE names the own service's private key (set by lab/OwnServiceKeys)"
#endif

namespace lab {

namespace {

constexpr const char* kPath = "/wlanapi/eservice";
constexpr int kChunkReserve = 12;

RsaIdentity readIdentity(const std::string& keyFile)
{
    std::ifstream in(keyFile, std::ios::binary);
    if (!in)
        throw std::runtime_error("lab: no own-service key at " + keyFile + " (build the own_service_keys target)");
    std::ostringstream text;
    text << in.rdbuf();
    RsaIdentity::Material material;
    material.privateKeyPem = text.str();
    material.privateKeyFile = keyFile;
    return RsaIdentity(std::move(material));
}

bool isNonEmptyString(const nlohmann::json& value)
{
    return value.is_string() && !value.get<std::string>().empty();
}

// The members every envelope carries, each with its check.
std::vector<std::string> checkMembers(const nlohmann::json& envelope)
{
    struct Member {
        const char* name;
        bool (*valid)(const nlohmann::json&);
    };
    static const Member members[] = {
        {"is", [](const nlohmann::json& v) { return v.is_boolean() && !v.get<bool>(); }},
        {"aid", isNonEmptyString},
        {"op", isNonEmptyString},
        {"os", [](const nlohmann::json& v) { return v.is_string() && v.get<std::string>() == "IOS"; }},
        {"ov", isNonEmptyString},
        {"dm", isNonEmptyString},
        {"vc", [](const nlohmann::json& v) { return v.is_number_integer(); }},
        {"vn", isNonEmptyString},
        {"si", [](const nlohmann::json& v) { return v.is_string() && v.get<std::string>().empty(); }},
        {"ei", isNonEmptyString},
        {"ts", [](const nlohmann::json& v) { return v.is_number_integer() && v.get<long long>() > 0; }},
        {"ex", [](const nlohmann::json& v) { return v.is_object() || v.is_null(); }},
    };
    std::vector<std::string> problems;
    for (const Member& member : members) {
        if (!envelope.contains(member.name))
            problems.push_back(std::string("missing \"") + member.name + "\"");
        else if (!member.valid(envelope[member.name]))
            problems.push_back(std::string("bad \"") + member.name + "\": " + envelope[member.name].dump());
    }
    if (envelope.size() != std::size(members))
        problems.push_back("unexpected members in " + envelope.dump());
    return problems;
}

Answer sealed(const std::string& ts, const std::string& reply)
{
    return Answer::make(200, OwnServiceCipher::seal(ts, reply), "application/octet-stream");
}

} // namespace

struct OwnServiceFake::Impl {
    explicit Impl(const std::string& keyFile)
        : identity(readIdentity(keyFile))
    {
    }

    Envelope open(const std::string& body) const
    {
        Envelope envelope;
        const size_t block = static_cast<size_t>(identity.blockSize());
        if (body.empty() || body.size() % block != 0) {
            envelope.problems.push_back("body of " + std::to_string(body.size()) + " bytes is not a whole number of "
                                        + std::to_string(block) + "-byte blocks");
            return envelope;
        }
        std::string plain;
        for (size_t offset = 0; offset < body.size(); offset += block) {
            auto chunk = identity.decrypt(std::string_view(body).substr(offset, block));
            if (!chunk) {
                envelope.problems.push_back("block at " + std::to_string(offset) + " does not decipher");
                return envelope;
            }
            envelope.chunkSizes.push_back(chunk->size());
            plain += *chunk;
        }
        for (size_t i = 0; i + 1 < envelope.chunkSizes.size(); ++i) {
            if (envelope.chunkSizes[i] != block - kChunkReserve)
                envelope.problems.push_back("chunk " + std::to_string(i) + " carries " + std::to_string(envelope.chunkSizes[i])
                                            + " bytes");
        }
        envelope.json = plain;
        const nlohmann::json parsed = nlohmann::json::parse(plain, nullptr, false);
        if (!parsed.is_object()) {
            envelope.problems.push_back("not a JSON object: " + plain);
            return envelope;
        }
        for (std::string& problem : checkMembers(parsed))
            envelope.problems.push_back(std::move(problem));
        if (parsed.contains("op") && parsed["op"].is_string())
            envelope.operation = parsed["op"].get<std::string>();
        if (parsed.contains("ts") && parsed["ts"].is_number_integer())
            envelope.ts = std::to_string(parsed["ts"].get<long long>());
        return envelope;
    }

    Answer answer(const RecordedRequest& request)
    {
        Envelope envelope = open(request.body);
        std::unique_lock lock(mutex);
        envelopes.push_back(envelope);
        if (!envelope.problems.empty()) {
            std::string text;
            for (const std::string& problem : envelope.problems)
                text += problem + "\n";
            return Answer::make(400, text);
        }
        if (auto hang = hangs.find(envelope.operation); hang != hangs.end() && hang->second > 0) {
            --hang->second;
            return Answer::hang();
        }
        auto failure = failures.find(envelope.operation);
        if (failure != failures.end() && !failure->second.empty()) {
            const Failure next = failure->second.front();
            failure->second.pop_front();
            return failed(next, envelope.ts);
        }
        auto handler = handlers.find(envelope.operation);
        if (handler == handlers.end())
            return sealed(envelope.ts, R"({"result":-1,"description":"unknown operation"})");
        const Handler handle = handler->second;
        bool hold = false;
        if (auto held = holds.find(envelope.operation); held != holds.end() && held->second > 0) {
            --held->second;
            hold = true;
        }
        lock.unlock();
        const Answer reply = sealed(envelope.ts, handle(envelope));
        return hold ? reply.heldUntilRelease() : reply;
    }

    static Answer failed(Failure failure, const std::string& ts)
    {
        switch (failure) {
        case Failure::ServerError:
            return Answer::make(500, "service unavailable");
        case Failure::Empty:
            return Answer::make(200, "", "application/octet-stream");
        case Failure::Undecryptable:
            // IV and one and a quarter AES blocks.
            return Answer::make(200, OwnServiceCipher::seal(ts, R"({"result":0,"description":"cut short"})").substr(0, 16 + 20),
                                "application/octet-stream");
        case Failure::NoResult:
            return sealed(ts, R"({"code":0,"description":"nothing to say"})");
        case Failure::NotObject:
            return sealed(ts, R"(["result",0])");
        }
        throw std::logic_error("lab: unknown own-service failure");
    }

    RsaIdentity identity;
    mutable std::mutex mutex;
    std::map<std::string, Handler> handlers;
    std::map<std::string, std::deque<Failure>> failures;
    std::map<std::string, int> holds;
    std::map<std::string, int> hangs;
    std::vector<Envelope> envelopes;
};

std::string OwnServiceFake::defaultPrivateKeyFile()
{
    return TIVORO_OWN_SERVICE_KEY_FILE;
}

OwnServiceFake::OwnServiceFake(const std::string& privateKeyFile)
    : impl_(std::make_unique<Impl>(privateKeyFile))
    , http_(0, kLargestBody)
{
    http_.route("POST", kPath, [this](const RecordedRequest& request) { return impl_->answer(request); });
}

OwnServiceFake::~OwnServiceFake() = default;

std::string OwnServiceFake::name() const
{
    return "ownService";
}

void OwnServiceFake::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/service", http_);
}

HttpServer& OwnServiceFake::http()
{
    return http_;
}

int OwnServiceFake::blockSize() const
{
    return impl_->identity.blockSize();
}

void OwnServiceFake::handle(const std::string& operation, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[operation] = std::move(handler);
}

void OwnServiceFake::failNext(const std::string& operation, Failure failure)
{
    std::lock_guard lock(impl_->mutex);
    impl_->failures[operation].push_back(failure);
}

void OwnServiceFake::holdNext(const std::string& operation)
{
    std::lock_guard lock(impl_->mutex);
    ++impl_->holds[operation];
}

void OwnServiceFake::hangNext(const std::string& operation)
{
    std::lock_guard lock(impl_->mutex);
    ++impl_->hangs[operation];
}

std::vector<OwnServiceFake::Envelope> OwnServiceFake::envelopes() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->envelopes;
}

} // namespace lab
