#pragma once

#include <optional>
#include <string>

namespace ui {

// The descriptor the shell reads the person's commands from (standard input).
class CommandInput {
public:
    CommandInput() = delete;

    // The error every read of `fd` fails with, found without reading it: EBADF for a descriptor
    // closed or open for writing only (as nohup leaves standard input), EISDIR for a folder.
    // Nothing for one that can be read, whose reads may still fail later.
    static std::optional<int> readError(int fd);
    // Why the commands cannot be read after a read failed with `error`, in words: "the input is not
    // open for reading" (EBADF), "the input is a folder" (EISDIR), else the system's own.
    static std::string whyUnreadable(int error);
};

}  // namespace ui
