#pragma once

#include <string>

// The shared key of the management server's login digest (CUpgradeController::SetMD5Key). The key
// is a deployment secret: it is read from the deployment settings ("engine.managementDigestKey"),
// never built in.
class CManagementDigestKey {
public:
    static constexpr const char* SettingsKey = "engine.managementDigestKey";

    // The key into `key`; false, leaving `key` as it was, when the setting is missing or empty.
    static bool Load(std::string& key);
};
