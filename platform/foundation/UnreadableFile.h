#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fnd {

// What a store does with its file when the file is there but cannot be read (damaged, of another
// kind, refused by a reader's bounds): it sets the file aside (FileManager::setAside), so that the
// store's next write starts a new file instead of replacing what may still be rescued, and logs a
// warning that names the store, the cause and where the file went.
//
// A store of this layer whose loss the person would notice (the keychain's items, the store's paid
// transactions) cannot tell them itself: it announces the file set aside, and the application,
// which observes kSetAsideNotification, tells the person. So with a store that could not read its
// file for a reason that may pass and still cannot when it would write: what the person changes in
// it now may not be kept (kNotWrittenNotification).
class UnreadableFile {
public:
    // Posted on the default notification center, on the announcing thread; userInfo: "path" (where
    // the file was) and "aside" (where it went).
    static constexpr const char* kSetAsideNotification = "UnreadableFileSetAside";
    // Posted on the default notification center, on the announcing thread, at each write a store
    // could not make because its file, kept from writes, still cannot be read; userInfo: "path".
    static constexpr const char* kNotWrittenNotification = "UnreadableFileNotWritten";

    UnreadableFile() = delete;

    // The path the file went to; nothing (logged as an error) when it could not be moved.
    static std::optional<std::string> setAside(const std::string& path, const std::string& store, const std::string& cause);
    // As setAside, with the files beside it named by `suffixes`, kept together
    // (FileManager::setAside). The warning names what stands under the new name once they are
    // there (files beside no file may have gone there alone, naming no file, or joined what a
    // set-aside cut short put there before).
    static std::optional<std::string> setAside(const std::string& path, const std::vector<std::string>& suffixes,
                                               const std::string& store, const std::string& cause);
    // Posts kSetAsideNotification for the file at `path` set aside to `aside`.
    static void announce(const std::string& path, const std::string& aside);
    // Posts kNotWrittenNotification for the file at `path`.
    static void announceNotWritten(const std::string& path);
};

}  // namespace fnd
