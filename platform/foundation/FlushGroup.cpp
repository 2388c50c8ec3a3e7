#include "FlushGroup.h"

#include "Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace fnd {

namespace {

// The open groups of this thread, with the files written inside them and their folders.
struct ThreadGroups {
    int depth = 0;
    std::set<std::string> files;
    std::set<std::string> folders;
};

ThreadGroups& threadGroups() {
    thread_local ThreadGroups groups;
    return groups;
}

// Flushes one file or folder to disk; false with errno set when it cannot.
bool flushPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return flushed;
}

// Flushes the files, then their folders (which makes the renames durable). Only these are
// flushed, whatever else the file system holds; on a journalling file system the first flush
// commits the metadata of every write of the group, so the later ones find little left to do.
// False with the first failure in `error`; the rest are flushed all the same.
bool flush(const ThreadGroups& groups, std::string* error) {
    bool ok = true;
    auto note = [&](const std::string& what, const std::string& path) {
        const int cause = errno;
        if (!ok) return;
        ok = false;
        if (error != nullptr) *error = "Written but cannot flush the " + what + " \"" + path + "\": " + std::strerror(cause);
    };
    for (const std::string& file : groups.files) {
        // A file removed since it was written has nothing left to flush; its folder still is.
        if (!flushPath(file, 0) && errno != ENOENT) note("file", file);
    }
    for (const std::string& folder : groups.folders) {
        if (!flushPath(folder, O_DIRECTORY)) note("folder", folder);
    }
    return ok;
}

}  // namespace

FlushGroup::FlushGroup() { ++threadGroups().depth; }

FlushGroup::~FlushGroup() {
    if (ended_) return;
    std::string error;
    if (!end(&error)) Log::error(error);
}

bool FlushGroup::end(std::string* error) {
    if (ended_) return true;
    ended_ = true;
    ThreadGroups& groups = threadGroups();
    if (--groups.depth > 0) return true;
    ThreadGroups written;
    std::swap(written.files, groups.files);
    std::swap(written.folders, groups.folders);
    return flush(written, error);
}

bool FlushGroup::isOpen() { return threadGroups().depth > 0; }

void FlushGroup::noteWrite(const std::string& path, const std::string& folder) {
    threadGroups().files.insert(path);
    threadGroups().folders.insert(folder);
}

}  // namespace fnd
