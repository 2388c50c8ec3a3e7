#include "CManagementDigestKey.h"

#include <exception>

#include "Settings.h"

bool CManagementDigestKey::Load(std::string& key)
{
    std::string value;
    try {
        value = fnd::Settings::shared().string(SettingsKey);
    } catch (const std::exception&) {
        return false;
    }
    if (value.empty()) return false;
    key = value;
    return true;
}
