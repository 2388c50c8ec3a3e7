#pragma once

#include <map>
#include <string>

// HTTP header fields by name: names compare byte by byte (case-sensitive; capitals sort first),
// one value per name, and inserting a name that is present keeps the value it has.
class CHttpHeaderCollection {
public:
    using const_iterator = std::map<std::string, std::string>::const_iterator;

    // False when the name was present (its value is kept).
    bool Insert(const std::string& name, const std::string& value);
    // The value of `name`, or an empty text when it is absent.
    std::string GetHeaderValue(const std::string& name) const;
    bool Contains(const std::string& name) const;
    void Clear();
    int Count() const;

    const_iterator begin() const;
    const_iterator end() const;

private:
    std::map<std::string, std::string> m_Headers;
};
