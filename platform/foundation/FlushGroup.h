#pragma once

#include <cstdint>
#include <string>

namespace fnd {

// Makes the atomic writes of one step durable together, without the step waiting for the disk.
// While a group is open on a thread, FileManager::writeAtomically on that thread still writes each
// file whole under a temporary name and renames it over its path (readers see the new file at once,
// and a killed process leaves every file whole, old or new), but leaves out its own flushes to disk.
// When the outermost group of the thread ends, the files written meanwhile are handed to the
// process's flusher, a thread of its own that flushes them and then each of their folders once
// (which makes the files and their renames durable) while the step goes on. The flusher gathers
// what is handed over for up to a second before it flushes, so that a burst of steps writing the
// same files flushes each of them once. A power loss before that has happened may lose what the
// step wrote; a failed flush is logged (a file or folder removed before its flush has nothing left
// to make durable and is no failure). Nothing else is flushed: a whole-file-system sync would wait
// for other programs' data. Groups nest: an inner group's end leaves the hand-over to the
// outermost one.
//
// Everything handed over is flushed before the process ends (when its static objects are
// destroyed); waitForFlushes() has it flushed at once and waits for it.
class FlushGroup {
public:
    FlushGroup();
    // Ends the group if end() was not called.
    ~FlushGroup();
    FlushGroup(const FlushGroup&) = delete;
    FlushGroup& operator=(const FlushGroup&) = delete;

    // Ends the group now.
    void end();

    // Waits until everything handed over so far is on disk. False, with the first failure since
    // the last wait (the path and the cause) in `error`, when a flush failed.
    static bool waitForFlushes(std::string* error = nullptr);

    // How many batches the flusher has flushed since the process started.
    static std::uint64_t batchesFlushed();

    // For FileManager::writeAtomically: whether a group is open on this thread, and a file written
    // inside it with its folder.
    static bool isOpen();
    static void noteWrite(const std::string& path, const std::string& folder);

private:
    bool ended_ = false;
};

}  // namespace fnd
