#pragma once

#include <string>
#include <vector>

// Leaves a report of the last crash in "CashLog.txt" in Documents: when an exception is not caught
// anywhere, its name (the exception's type), reason (what()) and the call stack at the throw are
// written over the previous report; once the durable writes made so far are on disk, those of flush
// groups still open on the crashing thread (the report's own included) and those handed to the
// flusher (fnd::FlushGroup::flushBeforeCrash, flushed on the crashing thread in bounded time,
// whichever thread crashed), the process aborts. A terminal that the person's line editor holds in
// its own mode gets its mode back first (ui::QuitSignals::restoreTerminalNow). The handler runs on
// the crash road (fnd::CrashRoad): a crash that came while its thread held a lock of the files kept
// from writes, the log, the console, the home's folders or the flusher, or while another thread
// held one, still ends in bounded time, having written what it could.
class NdUncaughtExceptionHandler {
public:
    NdUncaughtExceptionHandler() = delete;

    // Makes the report writer the process's handler for uncaught exceptions, replacing any other.
    // The report goes to the Documents folder of the home as it is now.
    static void setDefaultHandler();

    // The text of one report.
    static std::string report(const std::string& name, const std::string& reason,
                              const std::vector<std::string>& callStackSymbols);
};
