// The engine's upgrade controller events: a downloaded rules file replaces the one in Documents
// and is handed to the engine.

#include "RoamingManager.h"

#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "Pelorus.h"

namespace {

constexpr int kEventChecked = 0;
constexpr int kEventDownloaded = 1;
constexpr int kEventFailed = -1;
constexpr int kNoNewerPackage = 1;
constexpr int kRulesFileCheck = 1;

}  // namespace

void RoamingUpgrade_EventNotify(int event, int p1, int p2, void* owner) {
    if (owner != nullptr) static_cast<RoamingManager*>(owner)->OnUpgradeEvent(event, p1, p2);
}

void RoamingManager::OnUpgradeEvent(int event, int p1, int) {
    switch (event) {
        case kEventChecked:
            if (p1 == kNoNewerPackage) alert("Update", "current phonebook is lastest");
            return;
        case kEventDownloaded: {
            const std::string path = m_pUpgradeController ? m_pUpgradeController->GetDownloadFileName() : std::string();
            if (!path.empty() && InstallUpgradePackage(path, m_pUpgradeController->GetCheckType()))
                alert("Update", "Update for phonebook success,apply new phonebook success");
            else
                alert("Update Error", " Update for Phonebook Error");
            return;
        }
        case kEventFailed:
            alert("Update Error", " Update for Phonebook Error");
            return;
        default:
            return;
    }
}

// Only a rules file is installed: it replaces the one in Documents at once (a reader sees the old
// or the whole new file) and is then given to the engine. True only when the new file is in place.
bool RoamingManager::InstallUpgradePackage(const std::string& path, int checkType) {
    if (checkType != kRulesFileCheck || !m_pWISPrEngine) return false;
    const std::string target = fnd::Paths::documentPath("wisprrules.dat");
    std::string error;
    const std::optional<std::string> bytes = fnd::FileManager::readFile(path, &error);
    if (!bytes || !fnd::FileManager::writeAtomically(target, *bytes, &error)) {
        fnd::Log::error("roaming: the downloaded rules file was not installed: " + error);
        return false;
    }
    setPhonebook(target);
    return true;
}
