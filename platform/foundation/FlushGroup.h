#pragma once

#include <string>

namespace fnd {

// Makes the atomic writes of one step durable together, with one flush instead of two per file.
// While a group is open on a thread, FileManager::writeAtomically on that thread still writes each
// file whole under a temporary name and renames it over its path (readers see the new file at
// once, and a killed process leaves every file whole, old or new), but leaves out its own flushes
// to disk. When the outermost group of the thread ends, the file system of every folder written
// to meanwhile is synchronised once, which makes all those files and renames durable together.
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

    // For FileManager::writeAtomically: whether a group is open on this thread, and the folder of
    // a file written inside it.
    static bool isOpen();
    static void noteWrite(const std::string& folder);

private:
    bool ended_ = false;
};

}  // namespace fnd
