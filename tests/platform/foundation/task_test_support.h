#pragma once

#include "FileManager.h"
#include "Log.h"
#include "RunLoop.h"
#include "Task.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

namespace fnd::testing {

// A task's work that waits by spinning its worker's loop until its cancel handler has run, as a
// blocking exchange does; it tells `started` when it waits and sets `sawCancel` when it ends.
inline std::function<void()> spinUntilCancelled(std::promise<void>& started, std::atomic<bool>& sawCancel) {
    return [&started, &sawCancel] {
        bool cancelled = false;
        Task::onCancel([&cancelled] { cancelled = true; });
        started.set_value();
        while (!cancelled)
            RunLoop::current().runOnce();
        sawCancel = Task::cancelRequested();
    };
}

// Sends the log to a file of its own while it lives (standard error again after).
class LogCapture {
public:
    LogCapture()
        : path_((std::filesystem::temp_directory_path() /
                 ("tivoro-log-" + std::to_string(::getpid()) + "-" + std::to_string(++made()) + ".txt"))
                    .string()) {
        Log::setFile(path_);
    }
    ~LogCapture() {
        Log::useConsole();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // What was logged so far.
    std::string text() const { return FileManager::readFile(path_).value_or(""); }

private:
    static int& made() {
        static int count = 0;
        return count;
    }
    std::string path_;
};

}  // namespace fnd::testing
