#pragma once

#include "Value.h"

#include <optional>
#include <string>

namespace fnd {

// How a store the program keeps reads its file: a property list or a keyed archive of one root.
// A missing file reads as nothing. A file that is there but cannot be read as the store keeps it
// (no regular file, such as a named pipe, which is never waited on, or a symbolic link, which is
// never followed; damaged; refused by a reader's bounds; or holding another kind of root than
// `type`) reads as nothing too, and is set aside (UnreadableFile: a warning names the store, the
// cause and where the file went), so that the store's next write starts a new file instead of
// replacing what may still be rescued. Where it went is in the answer, for a store whose loss the
// person would notice to tell them. A file that could not be set aside, and one whose read failed
// for a reason that may pass (out of descriptors or memory, an I/O error), which reads as nothing
// but stays where it is, are kept from the store's writes (FileManager::keepFromWrites) until a
// read of the store finds the file readable, missing or set aside: the answer says so (`kept`), and
// a store that holds changes of its own reads the file again before it writes them, laying them
// over what that read finds. A file found open to others than its owner is made owner-only as it is
// read (FileManager::readPrivateFile).
class StoreFile {
public:
    enum class Form { PropertyList, KeyedArchive };

    struct Contents {
        std::optional<Value> root;
        // Where the file went when it was set aside.
        std::optional<std::string> aside;
        // The file is there, unread, and kept from the store's writes (see above).
        bool kept = false;
    };

    StoreFile() = delete;

    // `store` names the store in the log.
    static Contents read(const std::string& path, Form form, Value::Type type, const std::string& store);

    // For a store whose write of the file at `path` failed: when the file is kept from writes, what
    // the store changes cannot reach it until a read finds it readable, so it announces that
    // (UnreadableFile::announceNotWritten) for the person to hear of it. Whether it was kept.
    static bool noteFailedWrite(const std::string& path);
};

}  // namespace fnd
