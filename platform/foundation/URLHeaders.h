#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fnd {

// HTTP header fields in the order they were given. Names compare without regard to case; a name
// may occur more than once (a response's "Set-Cookie" lines).
class URLHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // The value of `name`; several fields of that name are joined with ", ". Nothing when absent.
    std::optional<std::string> value(const std::string& name) const;
    bool contains(const std::string& name) const;

    // Replaces every field named `name` by one field with `value` (at the first one's place, else
    // at the end).
    void set(const std::string& name, const std::string& value);
    // Appends a field, keeping the ones of the same name.
    void add(const std::string& name, const std::string& value);
    void remove(const std::string& name);

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

    static bool sameName(const std::string& a, const std::string& b);

private:
    std::vector<Field> fields_;
};

}  // namespace fnd
