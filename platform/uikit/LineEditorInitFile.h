#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ui {

// The person's init file of the line editor's library (GNU Readline), which the library reads when
// the process's first editor starts: the file $INPUTRC names, else ~/.inputrc, else /etc/inputrc
// when ~/.inputrc cannot be read (a leading ~ or ~NAME stands for a home folder, as the library
// reads it). The library reads whatever it finds there whole, and opens it as it is: a named pipe
// would hold the program before its first screen for as long as no one writes to it, and a large
// file would take as much memory. Only a regular file of up to kLargest bytes is read, or the null
// device (/dev/null, the usual way to name none): for any other the library is given an empty file
// instead, and the program starts without the person's settings.
// A `$include` in a file that is read is the library's to follow.
class LineEditorInitFile {
public:
    LineEditorInitFile() = delete;

    // A person's settings take a few KiB; this leaves room for many more.
    static constexpr std::uintmax_t kLargest = 256 * 1024;

    // When the library's file must not be read, gives the library an empty one in its stead (by
    // setting INPUTRC to /dev/null) and returns the line that says so: "the line-editing init file
    // "PATH" is not read: " and why ("it is a named pipe", "it is a folder", "it is not a regular
    // file", "it is larger than 256 KiB"); nothing when it may be read, or when nothing can be read
    // there (the library reads nothing then either). The environment is the process's: call it
    // before any other thread starts. Throws std::system_error when the environment cannot be
    // changed.
    static std::optional<std::string> leaveOutUnsafe();
};

}  // namespace ui
