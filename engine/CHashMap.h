#pragma once

#include <map>
#include <memory>
#include <string>

// Key to value, ordered by key in byte order.
using CKeyValueMap = std::map<std::string, std::string>;

// A string-to-string table with unique keys. Results are 0 for success and -1 for failure.
class CHashMap {
public:
    CHashMap();
    virtual ~CHashMap();
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Adds the pair; -1 and nothing changed when the key exists.
    int Add(const std::string& key, const std::string& value);
    // Replaces the value; -1 when the key is missing.
    int SetValue(const std::string& key, const std::string& value);
    int GetValue(const std::string& key, std::string& value) const;
    bool IsExists(const std::string& key) const;
    void Remove(const std::string& key);
    void RemoveAll();
    int GetCount() const;
    // The pair at `index` in key order; -1 for an index out of range.
    int GetKeyValue(int index, std::string& key, std::string& value) const;

private:
    std::unique_ptr<CKeyValueMap> m_pKeyValueList;
};
