#pragma once

#include <functional>
#include <string>

namespace fnd {

// Makes the atomic writes of one step durable together, without the step waiting for its folders
// to be flushed. While a group is open on a thread, FileManager::writeAtomically on that thread
// still writes each file whole under a temporary name, flushes the temporary's data to disk and
// renames it over its path (readers see the new file at once; a killed process or a power loss
// leaves every file whole, old or new), but leaves out the flush of the file's folder, which makes
// the rename durable. When the outermost group of the thread ends, the folders written in
// meanwhile are handed to the process's flusher, a thread of its own that flushes each of them
// while the step goes on. The flusher gathers what is handed over for up to a second before it
// flushes, so that a burst of steps writing in the same folders flushes each of them once. A power
// loss before that has happened may find a file the step wrote still old (its rename lost), never
// empty or damaged. A failed folder flush is logged at once and reported by the next
// waitForFlushes() (a folder removed before its flush has nothing left to make durable and is no
// failure); a failed flush of a file's data fails that write. Nothing else is flushed: a
// whole-file-system sync would wait for other programs' data. Groups nest: an inner group's end
// leaves the hand-over to the outermost one.
//
// Everything handed over is flushed before the process ends when its static objects are
// destroyed; waitForFlushes() has it flushed at once and waits for it, which a process that ends
// without destroying them (std::_Exit) calls first. When the flusher's thread cannot be started
// (the system has no thread left to give), a hand-over is flushed at once on the thread that ends
// the group, and the cause is logged.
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
    // the last wait (the folder and the cause) in `error`, when a flush failed.
    static bool waitForFlushes(std::string* error = nullptr);

    // For a process about to abort (the crash handler, on the crash road: CrashRoad.h): flushes on
    // the calling thread, at once, the folders written in the groups still open on it and those
    // handed over that the flusher may not have flushed yet (its batch under way included). It
    // waits for no other thread, the flusher's included (the crash may be its own), and for the
    // flusher's lock only as the road allows: what was handed over is left to the flusher when
    // another thread holds the lock past the road's wait.
    // False, with the first failure in `error`, when a flush failed.
    static bool flushBeforeCrash(std::string* error = nullptr);

    // For FileManager::writeAtomically: whether a group is open on this thread, and a file renamed
    // into `folder` inside it (its data already on disk).
    static bool isOpen();
    static void noteRename(const std::string& folder);

    // For tests: `watcher` is called before the flusher's thread is started; it returns 0 to let it
    // start, or an errno value to fail the start with that cause. An empty watcher ends the
    // watching.
    static void watchFlusherStartsForTesting(std::function<int()> watcher);

private:
    bool ended_ = false;
};

}  // namespace fnd
