#include "Paths.h"

#include "FileManager.h"
#include "Log.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <set>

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

// The folders made sure of since the root was last set.
std::set<std::string>& ensuredFolders() {
    static std::set<std::string> folders;
    return folders;
}

// Returns `path` after making sure the folder exists, owner-only; a folder is made sure of once.
// A folder that cannot be created shows up as an error at the first file operation inside it,
// which reports it, so it is tried again on the next call.
std::string ensured(std::string path) {
    std::lock_guard lock(rootMutex());
    if (ensuredFolders().count(path) != 0) return path;
    if (FileManager::createDirectories(path)) ensuredFolders().insert(path);
    return path;
}

// Where a write cut short can have left its temporary: beside the files written atomically, which
// live in Documents and in Library's folders, or in folders directly inside those (the downloads'
// staging folders, the caches of the user defaults and of the images, the roaming session's, the
// keychain store's). Deeper folders hold none and are not looked into.
struct FolderOfAtomicWrites {
    const char* folder;
    int depth;
};
constexpr FolderOfAtomicWrites kFoldersOfAtomicWrites[] = {{"/Documents", 1}, {"/Library", 2}};

// The home's own folders (the keychain's store among them): one that is a symbolic link would make
// the program work on another's files, another home's stores among them.
constexpr const char* kOwnFolders[] = {"/Documents",           "/Library",
                                       "/Library/Caches",      "/Library/Application Support",
                                       "/Library/Preferences", "/Library/Keychains"};

// Why the home at `root` cannot be used as it stands, or nothing.
std::optional<std::string> unusableFolder(const std::string& root) {
    for (const char* folder : kOwnFolders) {
        struct stat status {};
        if (::lstat((root + folder).c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return "cannot use the home: \"" + root + folder + "\" is a symbolic link";
    }
    return std::nullopt;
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
    ensuredFolders().clear();
}

std::optional<HomeLock> Paths::prepareForLaunch(std::string* error, HomeLock::Failure* failure) {
    ::umask(077);
    const std::string root = home();
    std::optional<HomeLock> lock = HomeLock::take(root, error, failure);
    if (!lock) return std::nullopt;
    if (std::optional<std::string> why = unusableFolder(root)) {
        if (error != nullptr) *error = std::move(*why);
        if (failure != nullptr) *failure = HomeLock::Failure::Unusable;
        return std::nullopt;
    }
    std::size_t removed = 0;
    for (const auto& [folder, depth] : kFoldersOfAtomicWrites) {
        std::string sweepError;
        removed += FileManager::removeStaleTemporaries(root + folder, depth, &sweepError);
        if (!sweepError.empty()) Log::error("start: " + sweepError);
    }
    if (removed > 0)
        Log::info("start: removed " + std::to_string(removed) + " temporaries of interrupted writes and set-asides");
    return lock;
}

std::string Paths::documents() { return ensured(home() + "/Documents"); }

// Library is made sure of before its folders, so that a wide one left by an older version is
// narrowed as well.
std::string Paths::caches() { return ensured(ensured(home() + "/Library") + "/Caches"); }

std::string Paths::applicationSupport() { return ensured(ensured(home() + "/Library") + "/Application Support"); }

std::string Paths::preferences() { return ensured(ensured(home() + "/Library") + "/Preferences"); }

std::string Paths::documentPath(const std::string& fileName) { return documents() + "/" + fileName; }

}  // namespace fnd
