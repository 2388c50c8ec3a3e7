#include "FlushGroup.h"

#include "Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace fnd {

namespace {

// The open groups of this thread and the folders written inside them.
struct ThreadGroups {
    int depth = 0;
    std::set<std::string> folders;
};

ThreadGroups& threadGroups() {
    thread_local ThreadGroups groups;
    return groups;
}

// Synchronises the file system of each folder once. False with the first failure in `error`.
bool flush(const std::set<std::string>& folders, std::string* error) {
    std::set<dev_t> flushed;
    bool ok = true;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat facts {};
        bool done = fd >= 0 && ::fstat(fd, &facts) == 0;
        if (done && flushed.insert(facts.st_dev).second) done = ::syncfs(fd) == 0;
        const int cause = errno;
        if (fd >= 0) ::close(fd);
        if (!done && ok) {
            ok = false;
            if (error != nullptr) *error = "Written but cannot flush the folder \"" + folder + "\": " + std::strerror(cause);
        }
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
    const std::set<std::string> folders = std::exchange(groups.folders, {});
    return flush(folders, error);
}

bool FlushGroup::isOpen() { return threadGroups().depth > 0; }

void FlushGroup::noteWrite(const std::string& folder) { threadGroups().folders.insert(folder); }

}  // namespace fnd
