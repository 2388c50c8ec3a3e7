#pragma once

#include <optional>
#include <string>

namespace fnd {

// What a store does with its file when the file is there but cannot be read (damaged, of another
// kind, refused by a reader's bounds): it sets the file aside (FileManager::setAside), so that the
// store's next write starts a new file instead of replacing what may still be rescued, and logs a
// warning that names the store, the cause and where the file went.
class UnreadableFile {
public:
    UnreadableFile() = delete;

    // The path the file went to; nothing (logged as an error) when it could not be moved.
    static std::optional<std::string> setAside(const std::string& path, const std::string& store, const std::string& cause);
};

}  // namespace fnd
