#include "NdUncaughtExceptionHandler.h"

#include "CrashRoad.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "Log.h"
#include "Paths.h"
#include "QuitSignals.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

std::vector<std::string> callStackSymbols() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    std::vector<std::string> lines;
    if (!symbols) return lines;
    for (int i = 0; i < count; ++i) lines.emplace_back(symbols.get()[i]);
    return lines;
}

// Where the report goes, named as the handler is set: looking the home up takes its lock, which
// the crash may hold.
std::string& reportPath() {
    static std::string path;
    return path;
}

[[noreturn]] void writeReportAndAbort() {
    fnd::CrashRoad::enter();
    // A terminal that a line editor holds in its own mode is left as the person had it: the crash
    // unwinds nothing that would give it back.
    if (!ui::QuitSignals::restoreTerminalNow()) {
        fnd::Log::error("crash: the terminal's mode could not be given back");
    }
    if (std::exception_ptr exception = std::current_exception()) {
        std::string name;
        std::string reason;
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            name = demangled(typeid(e).name());
            reason = e.what();
        } catch (...) {
            const std::type_info* type = abi::__cxa_current_exception_type();
            name = type ? demangled(type->name()) : "unknown";
        }
        const std::string text = NdUncaughtExceptionHandler::report(name, reason, callStackSymbols());
        std::string error;
        if (!fnd::FileManager::writeAtomically(reportPath(), text, &error)) {
            fnd::Log::error("crash log not written: " + error);
        }
    }
    // What the program wrote before the crash (the report too) reaches the disk before the process
    // goes, flushed here: the flusher's thread may be the one that crashed, or may never have
    // started.
    std::string flushFailure;
    if (!fnd::FlushGroup::flushBeforeCrash(&flushFailure)) {
        fnd::Log::error("crash: " + flushFailure);
    }
    std::abort();
}

}  // namespace

void NdUncaughtExceptionHandler::setDefaultHandler() {
    reportPath() = fnd::Paths::documentPath("CashLog.txt");
    std::set_terminate(writeReportAndAbort);
}

std::string NdUncaughtExceptionHandler::report(const std::string& name, const std::string& reason,
                                               const std::vector<std::string>& callStackSymbols) {
    std::string symbols;
    for (std::size_t i = 0; i < callStackSymbols.size(); ++i) {
        if (i > 0) symbols += '\n';
        symbols += callStackSymbols[i];
    }
    return "=============异常崩溃报告=============\nname:\n" + name + "\nreason:\n" + reason + "\ncallStackSymbols:\n" +
           symbols;
}
