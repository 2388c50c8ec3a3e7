#include "HostilePages.h"

namespace lab {

std::string HostilePages::repeated(std::string_view unit, std::size_t size, std::string_view ending) {
    std::string text;
    text.reserve(size + ending.size());
    while (!unit.empty() && text.size() < size) text.append(unit.substr(0, size - text.size()));
    text.append(ending);
    return text;
}

std::string HostilePages::counted(std::string_view opening, std::string_view closing, std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t count = 0; text.size() < size; ++count) {
        const std::string unit = std::string(opening) + std::to_string(count) + std::string(closing);
        text.append(unit, 0, size - text.size());
    }
    return text;
}

}  // namespace lab
