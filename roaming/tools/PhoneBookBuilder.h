#pragma once

#include <optional>
#include <string>
#include <vector>

namespace seed {

// One partner network: a row of the phone book's "customer" table, its two blocks in plain text.
struct PhoneBookPartner {
    std::string ssid;
    std::string customerName;
    std::string countryName;
    std::string loginSettings;  // "name=value;..." (first block)
    std::string checkingPage;
    std::string checkingPageContent;
    std::string loginURLSubstr;
    std::string networkSettings;  // "name=value,..." (second block)
    std::string retailRate = "0";
    std::string commercialTime = "0";
    std::string expiredTime = "0";
    std::string roamingPriority = "0";
    // When set, the two blocks are stored as given instead of being enciphered (damaged rows).
    bool blocksStoredAsGiven = false;
};

struct PhoneBookPosition {
    std::string ssid;
    double latitude = 0;
    double longitude = 0;
};

// Writes a phone book "roamingpb.dat": tables "customer" (13 columns in their fixed order),
// "config" (id, name, value), "cns_optional" (SSID, latitude, longitude) and "cns_required" (SSID).
// Blocks are enciphered with TripleDES, the row's SSID as key text, so the deployment settings
// must hold the 3DES key filler.
class PhoneBookBuilder {
public:
    void addPartner(PhoneBookPartner partner);
    void setConfig(std::string name, std::string value);
    void addOptionalSSID(PhoneBookPosition position);
    void addRequiredSSID(std::string ssid);

    // Replaces the file at `path` with the phone book. False, with the reason, on failure.
    bool write(const std::string& path, std::string* error = nullptr) const;

    // Reads the readable source of a phone book: a JSON object with "config" (object of name to
    // value), "partners" (array of objects named like PhoneBookPartner's fields), "cnsOptional"
    // (array of {ssid, latitude, longitude}) and "cnsRequired" (array of SSIDs).
    static std::optional<PhoneBookBuilder> fromJson(const std::string& text, std::string* error = nullptr);

private:
    std::vector<PhoneBookPartner> partners_;
    std::vector<std::pair<std::string, std::string>> config_;
    std::vector<PhoneBookPosition> optional_;
    std::vector<std::string> required_;
};

}  // namespace seed
