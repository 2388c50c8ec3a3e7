#include "URLHeaders.h"

#include <algorithm>
#include <strings.h>

namespace fnd {

bool URLHeaders::sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> URLHeaders::value(const std::string& name) const {
    std::optional<std::string> joined;
    for (const auto& [fieldName, fieldValue] : fields_) {
        if (!sameName(fieldName, name)) continue;
        if (joined) {
            joined->append(", ").append(fieldValue);
        } else {
            joined = fieldValue;
        }
    }
    return joined;
}

bool URLHeaders::contains(const std::string& name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const Field& field) { return sameName(field.first, name); });
}

void URLHeaders::set(const std::string& name, const std::string& value) {
    auto first = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& field) { return sameName(field.first, name); });
    if (first == fields_.end()) {
        fields_.emplace_back(name, value);
        return;
    }
    first->second = value;
    fields_.erase(std::remove_if(first + 1, fields_.end(),
                                 [&](const Field& field) { return sameName(field.first, name); }),
                  fields_.end());
}

void URLHeaders::add(const std::string& name, const std::string& value) {
    fields_.emplace_back(name, value);
}

void URLHeaders::remove(const std::string& name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& field) { return sameName(field.first, name); }),
                  fields_.end());
}

}  // namespace fnd
