#include "CommandInput.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace ui {

std::optional<int> CommandInput::readError(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_WRONLY) {
        return EBADF;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    return std::nullopt;
}

std::string CommandInput::whyUnreadable(int error) {
    return error == EBADF    ? "the input is not open for reading"
           : error == EISDIR ? "the input is a folder"
                             : std::strerror(error);
}

}  // namespace ui
