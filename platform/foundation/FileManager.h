#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// File system operations. None of them throws: each reports failure by its result (false or an
// empty optional) and, when `error` is given, a message naming the path and the cause.
// What the program keeps is private: files it writes are owner-only (0600), folders it creates
// owner-only (0700).
class FileManager {
public:
    static bool exists(const std::string& path);
    // Whether something stands at `path`, looked at without following a symbolic link (a link
    // stands, wherever it leads). Nothing stands there when a folder on the way is missing or is no
    // folder; Unknown when it cannot be told (a folder on the way that may not be searched, a loop
    // of links on the way, a name too long, an I/O error).
    enum class Presence { Absent, Present, Unknown };
    static Presence presence(const std::string& path);
    static bool isDirectory(const std::string& path);

    // Copies a file or a whole folder. The copy is owner-only whatever the source's modes (files
    // 0600, folders 0700) and appears whole or not at all: it is built beside `to` under a
    // temporary name and renamed into place. Fails when `to` already exists.
    static bool copy(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Moves a file or folder, replacing a file (or empty folder) already at `to`; works across
    // file systems (a copy across them is owner-only, as copy() makes it). Durable as
    // writeAtomically is: a file's data is flushed to disk before the rename and the folders
    // after it, and across file systems the source is removed only once the copy is in place and
    // flushed; so a power loss finds at `to` the old file or the whole new one. A failed flush
    // fails the call (the rename may have been done by then).
    static bool move(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Moves a file the program cannot read out of the way of the next write, so that nothing
    // replaces it: renamed to "<path>.unreadable" in its folder, or "<path>.unreadable-2", -3, ...
    // when that name is taken. Never replaces what is there: on a file system that cannot rename
    // without replacing (some network ones), the name is first taken by an empty file or folder
    // made exclusively, which the rename then replaces (one that a crash left before the rename is
    // removed at the next start: removeStaleTemporaries). Returns the new path.
    static std::optional<std::string> setAside(const std::string& path, std::string* error = nullptr);
    // As setAside, with the files beside it whose names are the path followed by one of `suffixes`
    // (a database's journal and logs), whatever they are: each goes to the new path followed by its
    // suffix, so that the names keep the group together ("store.unreadable",
    // "store.unreadable-journal"); a name is taken only when the whole group's names are free. The
    // file goes first and the files beside after it, so that a kill between the renames never
    // leaves the file at its name without them; the files beside left at their names stand beside
    // nothing. When one cannot be moved, those moved go back, the file last, and the group stays
    // (nothing is returned). Files beside a path where nothing stands may be what a set-aside killed
    // between its renames left: they go to the name that set-aside went to, when a group set aside
    // under one of these names holds nothing at their names and was set aside no earlier than they
    // last changed (a rename changes the status time of what it moves), the one set aside last.
    // Otherwise they go alone, under the first free names; the path returned then names nothing.
    // Status times are read from the wall clock, which may be set back: set back between the files'
    // last change (a journal's last write) and the rename of the file they belonged to, it makes
    // that group look set aside before they changed, and they go alone: nothing is lost, and they
    // stand at the path returned followed by their suffixes, only apart from the file they belonged to.
    // The placeholder a crash left for a file beside ("store.unreadable-journal", empty) is not
    // removed at the next start: it stays, holding nothing, and its group's names are skipped.
    static std::optional<std::string> setAside(const std::string& path, const std::vector<std::string>& suffixes,
                                               std::string* error = nullptr);
    // The files set aside from `path` (setAside) that stand in its folder: "<path>.unreadable" and
    // "<path>.unreadable-N", sorted by name (files beside them, "<path>.unreadable-journal", are
    // none of them). A missing folder holds none; nothing (reported in `error`) when the folder
    // cannot be listed.
    static std::optional<std::vector<std::string>> setAsidesOf(const std::string& path, std::string* error = nullptr);
    // Removes a file or a folder with everything in it. A missing path is an error.
    static bool remove(const std::string& path, std::string* error = nullptr);
    // Creates the folder and every missing parent, owner-only; an existing folder is fine and is
    // made owner-only too (its existing parents are left as they are). The folder holding each
    // folder it creates is flushed to disk, so that a power loss does not take the new folders
    // (and what is written in them) away; a failed flush fails the call.
    static bool createDirectories(const std::string& path, std::string* error = nullptr);

    // The names (not paths) of the entries of a folder, sorted.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                       std::string* error = nullptr);
    static std::optional<std::uint64_t> fileSize(const std::string& path, std::string* error = nullptr);

    // The most bytes readFile and readBytes take of a file. The stores the program keeps are
    // kilobytes to a few megabytes (the largest, a list of 100,000 accounts, about 19 MB): a larger
    // file is none of them, and is refused without being read (one that grows while it is read,
    // once it has given one byte more).
    static constexpr std::uint64_t kReadLimit = 32 * 1024 * 1024;

    // What kept a read from giving the file.
    enum class ReadFailure {
        // Nothing is at the path.
        Missing,
        // What is there no read takes while it stays as it is: no regular file, a file past
        // kReadLimit, or one whose modes forbid reading it.
        Unreadable,
        // Anything else, which may pass: out of descriptors or memory, an I/O error.
        Passing,
    };

    // The whole file; nothing for a file past kReadLimit and for what is no regular file (a
    // folder, a named pipe, a device, a socket), which is refused without waiting on it or reading
    // from it.
    static std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr);
    // As readFile, for a file the program keeps: a symbolic link is not followed but refused as no
    // regular file, and a file found open to others than its owner (as an older version, or a copy
    // by hand, may have left it) is made owner-only as it is read, rather than at its next write
    // (a failure to do so is logged; the read goes on). `failure` says why nothing was read.
    static std::optional<std::string> readPrivateFile(const std::string& path, std::string* error = nullptr,
                                                      ReadFailure* failure = nullptr);
    static std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path,
                                                              std::string* error = nullptr);

    // Replaces the file at `path` with `bytes` so that a reader, a crash or a power loss finds
    // either the old file or the whole new one: writes a temporary file ".NAME.tmp-" and 16
    // hexadecimal digits in the same folder, flushes its data to disk, renames it over `path` and
    // flushes the folder, which makes the rename durable (inside a FlushGroup the folder's flush is
    // left to the group). A failed write or flush of the data fails the call and leaves the old
    // file. A failed flush of the folder fails the call too, but the new file is in place by then:
    // readers find it, and only a power loss may still bring the old one back. The new file has
    // mode 0600, whatever the mode of the file it replaces. The folder must exist. More than
    // kReadLimit bytes are refused unwritten, the old file kept: what the program writes, it reads
    // back. A file kept from writes (keepFromWrites) is not replaced either.
    static bool writeAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);
    static bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                std::string* error = nullptr);
    // As writeAtomically, but nothing is flushed to disk: for caches, which can be fetched again.
    // A reader or a killed process still finds the old file or the whole new one; after a power
    // loss the file may hold its old content or be damaged (and read as nothing).
    static bool writeCacheAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

    // Keeps the file at `path` from being replaced by writeAtomically and writeCacheAtomically,
    // which fail naming `cause`, until releaseFromWrites(path): for a store that could not read its
    // file for a reason that may pass, or could not set aside one it cannot read, so that its next
    // write does not put less over what may still be read or rescued. For this process only.
    // isKeptFromWrites says whether the file at `path` is kept now.
    // On the crash road (CrashRoad.h) the list is looked at even when the crash came while it was
    // changed; while another thread holds it past the road's wait, no file is replaced.
    static void keepFromWrites(const std::string& path, const std::string& cause);
    static void releaseFromWrites(const std::string& path);
    static bool isKeptFromWrites(const std::string& path);

    // Removes the temporaries of atomic writes that a crash or a kill cut short (they may hold a
    // password) among the entries of `folder` and of the folders down to `depth` levels below it
    // (0: the folder's own entries); deeper folders are not looked into. So are the placeholders of
    // set-asides cut short between the placeholder's creation and the rename (setAside): a
    // "NAME.unreadable" (or "-N") that is an empty file, or an empty folder, of this process's
    // user and owner-only, beside a NAME of its kind still in place. One that holds anything, is
    // another's or open to others, or whose NAME is gone, is left as it is. A missing folder holds
    // none; one that cannot be read is reported in `error`. Run at start, before anything writes.
    // Returns how many were removed; a file that cannot be removed is reported in `error` and the
    // sweep goes on.
    static std::size_t removeStaleTemporaries(const std::string& folder, int depth, std::string* error = nullptr);

    // For tests: `watcher` is called on the calling thread with each file readFile or readBytes
    // opens (there or not) and each folder removeStaleTemporaries or contentsOfDirectory lists:
    // before it is looked at, except the folder given to removeStaleTemporaries, which is told once
    // its listing has been opened (and not at all when it is missing). An empty watcher ends the
    // watching.
    enum class Access { Read, List };
    using AccessWatcher = std::function<void(Access access, const std::string& path)>;
    static void watchForTesting(AccessWatcher watcher);
};

}  // namespace fnd
