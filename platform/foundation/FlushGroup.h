#pragma once

#include <string>

namespace fnd {

// Makes the atomic writes of one step durable together, flushed after all of them instead of
// between them. While a group is open on a thread, FileManager::writeAtomically on that thread
// still writes each file whole under a temporary name and renames it over its path (readers see
// the new file at once, and a killed process leaves every file whole, old or new), but leaves out
// its own flushes to disk. When the outermost group of the thread ends, every file written
// meanwhile is flushed, then each of their folders once, which makes the files and their renames
// durable. Nothing else is flushed: a whole-file-system sync would wait for other programs' data.
// Groups nest: an inner group's end leaves the flush to the outermost one.
class FlushGroup {
public:
    FlushGroup();
    // Ends the group if end() was not called; a failed flush is logged.
    ~FlushGroup();
    FlushGroup(const FlushGroup&) = delete;
    FlushGroup& operator=(const FlushGroup&) = delete;

    // Ends the group now. False, with the folder and the cause in `error`, when the flush failed.
    bool end(std::string* error = nullptr);

    // For FileManager::writeAtomically: whether a group is open on this thread, and a file written
    // inside it with its folder.
    static bool isOpen();
    static void noteWrite(const std::string& path, const std::string& folder);

private:
    bool ended_ = false;
};

}  // namespace fnd
