#pragma once

#include "Fake.h"

#include <optional>
#include <string>

namespace lab {

class PartnerGateway;

// The roaming databases an application run against the lab starts with in its Documents folder:
// a phone book whose partners for kLibrarySSID and kBothSSID log on at the lab's partner gateway
// (kBothSSID is also in the bundle's engine rules, so it takes the library first and the engine's
// WISPr gateway after a library failure), and a configuration store whose default check page is
// the gateway's. Their protected fields are enciphered with the standard 3DES key filler of the
// bundle's deployment settings, so the bundle's own phone book decodes too; a test may ask for
// another filler, which the settings then carry under "/roaming/tripleDESKeyFiller".
class RoamingSeed : public Fake {
public:
    static constexpr const char* kLibrarySSID = "Harbour-WiFi";
    static constexpr const char* kBothSSID = "Skarvent-Roam";
    // What the partners put before the user name the gateway sees.
    static constexpr const char* kUserNamePrefix = "BRQ/";

    explicit RoamingSeed(const PartnerGateway& gateway, std::optional<std::string> filler = std::nullopt);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    // Writes "roamingpb.dat" and "roamingcfg.dat" into `documents` (made owner-only when missing).
    // The cipher reads its filler from the loaded deployment settings (the bundle's standard one,
    // or this seed's once its settings are loaded). False, with the reason, on failure.
    bool write(const std::string& documents, std::string* error) const;

private:
    const PartnerGateway& gateway_;
    std::optional<std::string> filler_;
};

} // namespace lab
