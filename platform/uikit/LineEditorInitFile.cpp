#include "LineEditorInitFile.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace ui {

namespace {

constexpr const char* kVariable = "INPUTRC";
constexpr const char* kEmpty = "/dev/null";

// `path` with a leading "~" or "~NAME" standing for that home folder, as the library expands it: a
// bare "~" is $HOME, or the user's home folder when HOME is not set; an unknown NAME is left as it is.
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') {
        return path;
    }
    const std::size_t slash = path.find('/');
    const std::string name = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (name.empty()) {
        if (const char* home = std::getenv("HOME")) {
            return home + rest;
        }
        const passwd* user = ::getpwuid(::getuid());
        return user != nullptr ? user->pw_dir + rest : path;
    }
    const passwd* user = ::getpwnam(name.c_str());
    return user != nullptr ? user->pw_dir + rest : path;
}

// Whether the library could open the file at `path` (it falls back on /etc/inputrc where it cannot).
bool canOpen(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The file the library would read now, its ~ expanded; empty when none is named and none of the
// usual ones can be read.
std::string initFilePath() {
    const char* named = std::getenv(kVariable);
    if (named != nullptr && *named != '\0') {
        return expandTilde(named);
    }
    const std::string own = expandTilde("~/.inputrc");
    if (canOpen(own)) {
        return own;
    }
    return canOpen("/etc/inputrc") ? "/etc/inputrc" : "";
}

// Why the file at `path` must not be read; nothing when it may be, or when nothing can be read there.
std::optional<std::string> whyNotRead(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISFIFO(status.st_mode)) {
        return "it is a named pipe";
    }
    if (S_ISDIR(status.st_mode)) {
        return "it is a folder";
    }
    // The null device reads as an empty file, as the library takes it: the usual way to name none.
    const bool nullDevice = S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3);
    if (!S_ISREG(status.st_mode) && !nullDevice) {
        return "it is not a regular file";
    }
    if (static_cast<std::uintmax_t>(status.st_size) > LineEditorInitFile::kLargest) {
        return "it is larger than " + std::to_string(LineEditorInitFile::kLargest / 1024) + " KiB";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LineEditorInitFile::leaveOutUnsafe() {
    const std::string file = initFilePath();
    const std::optional<std::string> why = whyNotRead(file);
    if (!why) {
        return std::nullopt;
    }
    if (::setenv(kVariable, kEmpty, 1) != 0) {
        throw std::system_error(errno, std::generic_category(), std::string("cannot set ") + kVariable);
    }
    return "the line-editing init file \"" + file + "\" is not read: " + *why;
}

}  // namespace ui
