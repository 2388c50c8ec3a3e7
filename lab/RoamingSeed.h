#pragma once

#include "Fake.h"

#include <string>

namespace lab {

class PartnerGateway;

// The roaming databases an application run against the lab starts with in its Documents folder:
// a phone book whose partners for kLibrarySSID and kBothSSID log on at the lab's partner gateway
// (kBothSSID is also in the bundle's engine rules, so it takes the library first and the engine's
// WISPr gateway after a library failure), and a configuration store whose default check page is
// the gateway's. Their protected fields are enciphered with a 3DES key filler made at start, which
// the settings carry under "/roaming/tripleDESKeyFiller".
class RoamingSeed : public Fake {
public:
    static constexpr const char* kLibrarySSID = "Harbour-WiFi";
    static constexpr const char* kBothSSID = "Skarvent-Roam";
    // What the partners put before the user name the gateway sees.
    static constexpr const char* kUserNamePrefix = "BRQ/";

    explicit RoamingSeed(const PartnerGateway& gateway);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    // Writes "roamingpb.dat" and "roamingcfg.dat" into `documents` (made owner-only when missing).
    // The cipher reads its filler from the loaded deployment settings, so the settings this seed
    // adds must be loaded first. False, with the reason, on failure.
    bool write(const std::string& documents, std::string* error) const;

private:
    const PartnerGateway& gateway_;
    std::string filler_;
};

} // namespace lab
