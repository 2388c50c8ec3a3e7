#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace seed {

// Writes a configuration store "roamingcfg.dat": table "Config" with the columns id, Key, Value in
// this order. The "CustomerID" value is enciphered with TripleDES, the "CustomerName" value as key
// text, unless it is stored as given.
class ConfigStoreBuilder {
public:
    void set(std::string key, std::string value);
    // Stores the value exactly as given (an already enciphered or a damaged "CustomerID").
    void setStoredAsGiven(std::string key, std::string value);

    bool write(const std::string& path, std::string* error = nullptr) const;

    // Reads the readable source: a JSON object of key to value (all text).
    static std::optional<ConfigStoreBuilder> fromJson(const std::string& text, std::string* error = nullptr);

private:
    struct Row {
        std::string key;
        std::string value;
        bool storedAsGiven = false;
    };
    std::vector<Row> rows_;
};

}  // namespace seed
