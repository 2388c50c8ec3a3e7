#include "UnreadableFile.h"

#include "FileManager.h"
#include "Log.h"
#include "NotificationCenter.h"

namespace fnd {

std::optional<std::string> UnreadableFile::setAside(const std::string& path, const std::string& store,
                                                    const std::string& cause) {
    return setAside(path, {}, store, cause);
}

std::optional<std::string> UnreadableFile::setAside(const std::string& path, const std::vector<std::string>& suffixes,
                                                    const std::string& store, const std::string& cause) {
    std::string error;
    std::optional<std::string> aside = FileManager::setAside(path, suffixes, &error);
    if (aside) {
        Log::warning(store + ": " + cause + "; kept as " + *aside + ", a new file is started");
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
