#pragma once

#include "Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The province and realm map: for each province of "pmap.xml" an id, a display name, the
// fixed-line (PHS) realm with the patterns of its account numbers and the mobile (CDMA) realm with
// the patterns of its numbers. It classifies login names and chooses the login realm of a name or
// of a province.
//
// "pmap.xml": "province" elements (attributes "id", at most 3 bytes, and "name", at most 15) holding
// "domain" elements (attribute "name" "PHS" or "CDMA", "value" the realm, at most 31 bytes) holding
// "pattern" elements (attribute "expr", a regular expression of at most 127 bytes). A province
// without an id or with a value too long for its field is left out.
//
// The two fixed realms come from the deployment settings "realm.timeCard" and
// "realm.defaultMobile".
class ProvinceMapper {
public:
    struct Province {
        std::string id;
        std::string name;
        std::string phsRealm;
        std::vector<std::string> phsPatterns;
        std::string cdmaRealm;
        std::vector<std::string> cdmaPatterns;
    };

    static constexpr const char* kTimeCardSid = "qg";
    static constexpr const char* kDefaultMobileSid = "zx";

    // The shared instance, created (and loaded) on first use.
    static ProvinceMapper& sharedManager();
    // Forgets the shared instance; the next sharedManager() makes and loads a new one.
    static void FreeInstance();

    // (Re)loads the table: Documents "pmap.xml" when it holds at least one province, else the
    // bundle's "pmap.xml".
    void LoadXmlFile();

    // {"sid": province id, "domain": realm} for a login name, or nothing.
    std::optional<fnd::Value> MapProvice(std::string_view name) const;
    // Whether some province's mobile pattern matches an 11-character name beginning with "1".
    bool IsCorvantaMobile(std::string_view name) const;
    // The fixed-line / mobile realm of the first province with that id; nothing for an empty or
    // unknown id.
    std::optional<std::string> GetDomainWithSidPHS(std::string_view sid) const;
    std::optional<std::string> GetDomainWithSidCDMA(std::string_view sid) const;

    // A mobile number: "1", one of 3, 4, 5, 8, nine digits.
    static bool IsMobile(std::string_view name);
    // A time-card number: "CH" (any case) and 9 digits, or "W" (any case) and 11 digits.
    static bool IsTimeCard(std::string_view name);
    // The same on NUL-terminated UTF-8 text; false for null.
    static bool IsMobileWithUtf8(const char* name);
    static bool IsTimeCardWithUtf8(const char* name);

    // The province ids in file order, and the display name of each id.
    std::vector<std::string> sidArray() const;
    std::map<std::string, std::string> provinces() const;

    // The provinces a map file holds, in file order (empty when it cannot be read).
    static std::vector<Province> ReadProvincesFromFile(const std::string& path);
    static std::vector<Province> ParseProvinces(std::string_view document);

    // Only sharedManager() makes one: the key cannot be named elsewhere.
    class Key {
        friend class ProvinceMapper;
        Key() = default;
    };
    explicit ProvinceMapper(Key);
    ProvinceMapper(const ProvinceMapper&) = delete;
    ProvinceMapper& operator=(const ProvinceMapper&) = delete;
    ~ProvinceMapper();

private:
    struct Table;

    std::shared_ptr<const Table> table() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const Table> table_;
};
