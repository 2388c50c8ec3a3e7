#include "ServiceReply.h"

#include "HttpUtil.h"

#include "Json.h"

ServiceReply ServiceReply::read(int status, std::string_view body, const Rule& rule, const Decrypt& decrypt) {
    if (rule.needsStatus200 && status != 200) return {Check::status, {}};
    if (rule.needsBody && body.empty()) return {Check::emptyBody, {}};
    const std::optional<std::string> text = decrypt(body);
    if (!text || text->empty()) return {Check::undecryptable, {}};
    if (!rule.mustContain.empty() && text->find(rule.mustContain) == std::string::npos) return {Check::missingText, {}};
    std::optional<fnd::Value> object = fnd::Json::parse(*text);
    if (!object || !object->isDictionary()) return {Check::notAnObject, {}};
    if (object->empty()) return {Check::emptyObject, {}};
    return {Check::accepted, std::move(*object)};
}

ServiceReply ServiceReply::read(const HttpUtil& util, const Rule& rule, const Decrypt& decrypt) {
    return read(util.statusCode(), util.data(), rule, decrypt);
}

const char* ServiceReply::describe(Check check) {
    switch (check) {
    case Check::accepted: return "accepted";
    case Check::status: return "status";
    case Check::emptyBody: return "empty body";
    case Check::undecryptable: return "undecryptable";
    case Check::missingText: return "missing text";
    case Check::notAnObject: return "not an object";
    case Check::emptyObject: return "empty object";
    }
    return "unknown";
}
