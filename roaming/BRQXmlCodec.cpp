#include "BRQXmlCodec.h"

#include <array>
#include <utility>

namespace {

struct Entity {
    std::string_view character;
    std::string_view reference;
};

// In the order both directions apply them.
constexpr std::array<Entity, 5> kEntities = {{
    {"&", "&amp;"},
    {"\"", "&quot;"},
    {"'", "&apos;"},
    {">", "&gt;"},
    {"<", "&lt;"},
}};

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        result.append(text, start, found - start);
        result.append(to);
        start = found + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

}  // namespace

std::string BRQXmlCodec::xmlDecode(std::string_view text) {
    std::string result(text);
    for (const Entity& entity : kEntities) result = replaceAll(std::move(result), entity.reference, entity.character);
    return result;
}

std::string BRQXmlCodec::xmlEncode(std::string_view text) {
    std::string result(text);
    for (const Entity& entity : kEntities) result = replaceAll(std::move(result), entity.character, entity.reference);
    return result;
}
