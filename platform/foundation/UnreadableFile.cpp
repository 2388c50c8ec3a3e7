#include "UnreadableFile.h"

#include "FileManager.h"
#include "Log.h"
#include "NotificationCenter.h"

namespace fnd {

namespace {

// What stands now under the name `aside` a group was set aside to, the file and the files beside it
// named by `suffixes`, joined with " and ": the files beside may have gone there alone, or joined a
// group set aside before.
std::string keptNames(const std::string& aside, const std::vector<std::string>& suffixes) {
    std::string names;
    std::vector<std::string> members{""};
    members.insert(members.end(), suffixes.begin(), suffixes.end());
    for (const std::string& suffix : members) {
        if (FileManager::presence(aside + suffix) == FileManager::Presence::Absent) continue;
        names += (names.empty() ? "" : " and ") + aside + suffix;
    }
    return names;
}

}  // namespace

std::optional<std::string> UnreadableFile::setAside(const std::string& path, const std::string& store,
                                                    const std::string& cause) {
    return setAside(path, {}, store, cause);
}

std::optional<std::string> UnreadableFile::setAside(const std::string& path, const std::vector<std::string>& suffixes,
                                                    const std::string& store, const std::string& cause) {
    std::string error;
    std::optional<std::string> aside = FileManager::setAside(path, suffixes, &error);
    if (aside) {
        Log::warning(store + ": " + cause + "; kept as " + keptNames(*aside, suffixes) + ", a new file is started");
    } else {
        Log::error(store + ": " + cause + "; it could not be set aside: " + error);
    }
    return aside;
}

void UnreadableFile::announce(const std::string& path, const std::string& aside) {
    NotificationCenter::defaultCenter().post(kSetAsideNotification, nullptr,
                                             Value::dictionary({{"path", path}, {"aside", aside}}));
}

void UnreadableFile::announceNotWritten(const std::string& path) {
    NotificationCenter::defaultCenter().post(kNotWrittenNotification, nullptr, Value::dictionary({{"path", path}}));
}

}  // namespace fnd
