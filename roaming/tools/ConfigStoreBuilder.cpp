#include "ConfigStoreBuilder.h"

#include "SeedDatabaseFile.h"
#include "TripleDES.h"

#include <nlohmann/json.hpp>

namespace seed {

void ConfigStoreBuilder::set(std::string key, std::string value) {
    rows_.push_back({std::move(key), std::move(value), false});
}

void ConfigStoreBuilder::setStoredAsGiven(std::string key, std::string value) {
    rows_.push_back({std::move(key), std::move(value), true});
}

bool ConfigStoreBuilder::write(const std::string& path, std::string* error) const {
    std::string customerName;
    for (const Row& row : rows_) {
        if (row.key == "CustomerName") customerName = row.value;
    }

    SeedDatabaseFile file(path);
    BRQSqliteDatabase* database = file.open(error);
    if (database == nullptr ||
        !file.execute("CREATE TABLE Config (id INTEGER PRIMARY KEY, Key TEXT, Value TEXT);", "schema", error)) {
        return false;
    }
    auto insert = database->prepare("INSERT INTO Config (Key, Value) VALUES (?1, ?2)", error);
    if (!insert) return false;
    for (const Row& row : rows_) {
        std::string value = row.value;
        if (row.key == "CustomerID" && !row.storedAsGiven && !value.empty()) {
            value = TripleDES::doCipher(value, customerName, TripleDES::kEncrypt);
            if (TripleDES::isFailureText(value)) {
                if (error) *error = "cannot encipher CustomerID: " + value;
                return false;
            }
        }
        insert->bindText(1, row.key);
        insert->bindText(2, value);
        if (insert->step() != BRQSqliteStatement::Step::Done) {
            if (error) *error = "cannot add key " + row.key;
            return false;
        }
        insert->reset();
    }
    insert.reset();
    return file.commit(error);
}

std::optional<ConfigStoreBuilder> ConfigStoreBuilder::fromJson(const std::string& text, std::string* error) {
    const nlohmann::ordered_json source = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!source.is_object()) {
        if (error) *error = "the configuration source is not a JSON object";
        return std::nullopt;
    }
    ConfigStoreBuilder builder;
    for (const auto& [key, value] : source.items()) {
        if (!value.is_string()) {
            if (error) *error = "the configuration value of " + key + " is not text";
            return std::nullopt;
        }
        builder.set(key, value.get<std::string>());
    }
    return builder;
}

}  // namespace seed
