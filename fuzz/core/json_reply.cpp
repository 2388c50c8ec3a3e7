// The JSON reader on arbitrary bytes, as the service, update-check and hotspot-database replies
// use it: parsed directly and through the service reply's acceptance checks, then walked and
// written back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Json.h"
#include "ServiceReply.h"
#include "Value.h"

namespace {

// Visits every member as the replies' readers do (typed getters on every element).
std::size_t walk(const fnd::Value& value, int depth)
{
    if (depth > 200) return 0;
    std::size_t seen = value.stringValue().size() + static_cast<std::size_t>(value.integerValue() & 1) +
                       (value.boolValue() ? 1 : 0);
    if (value.isArray()) {
        for (const fnd::Value& item : value.arrayItems()) seen += walk(item, depth + 1);
    } else if (value.isDictionary()) {
        for (const auto& [key, item] : value.dictionaryItems()) seen += key.size() + walk(item, depth + 1);
        seen += value["result"].size() + value["data"].size();
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t seen = 0;
    if (const std::optional<fnd::Value> value = fnd::Json::parse(text)) {
        seen += walk(*value, 0);
        // What is written is JSON again (numbers may round, invalid UTF-8 is replaced).
        if (!fnd::Json::parse(fnd::Json::write(*value))) __builtin_trap();
    }
    const ServiceReply reply =
        ServiceReply::read(200, text, ServiceReply::Rule{true, true, "result"},
                           [](std::string_view body) { return std::optional<std::string>(std::string(body)); });
    if (reply.accepted()) seen += walk(reply.object(), 0);
    return seen == SIZE_MAX ? 1 : 0;
}
