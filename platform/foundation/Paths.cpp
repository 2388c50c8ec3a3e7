#include "Paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fnd {

namespace {

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

// Set by setHome(); empty means "derive from the environment".
std::string& overriddenRoot() {
    static std::string root;
    return root;
}

std::string rootFromEnvironment() {
    if (const char* home = std::getenv("TIVOROWIFI_HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        return std::string(data) + "/tivorowifi";
    }
    const char* user = std::getenv("HOME");
    return std::string(user != nullptr && *user != '\0' ? user : ".") + "/.local/share/tivorowifi";
}

// Returns `path` after making sure the folder exists. A folder that cannot be created shows up as
// an error at the first file operation inside it, which reports it.
std::string ensured(std::string path) {
    std::error_code ignoredBecauseReportedLater;
    std::filesystem::create_directories(path, ignoredBecauseReportedLater);
    return path;
}

}  // namespace

std::string Paths::home() {
    std::string root;
    {
        std::lock_guard lock(rootMutex());
        root = overriddenRoot().empty() ? rootFromEnvironment() : overriddenRoot();
    }
    return ensured(std::move(root));
}

void Paths::setHome(const std::string& root) {
    std::lock_guard lock(rootMutex());
    overriddenRoot() = root;
}

std::string Paths::documents() { return ensured(home() + "/Documents"); }

std::string Paths::caches() { return ensured(home() + "/Library/Caches"); }

std::string Paths::applicationSupport() { return ensured(home() + "/Library/Application Support"); }

std::string Paths::preferences() { return ensured(home() + "/Library/Preferences"); }

std::string Paths::documentPath(const std::string& fileName) { return documents() + "/" + fileName; }

}  // namespace fnd
