#pragma once

#include <cstddef>
#include <string>

// The engine's log: every line goes to the system console (fnd::Console) and to the end of the
// log file the host named (SetEngineLogFile), if any. The text is written as given (callers end their lines
// themselves); it is written only when `level` shares a bit with the mask 7. Level 7 is the
// engine's own lines, level 4 the HTTP client's dumps of requests and replies.
//
// Each text is in the file when the call returns. The console's lines are gathered and written
// by FlushStringLog, which the engine calls at the end of each step of an exchange and before it
// reports a result, so a result never arrives before its lines; it also lets a log file moved or
// removed since go, so the next line creates it anew at its path.
void AddStringLog(const char* text, unsigned level);
// Bytes for the console only (the pages a login fetches, progress notes), gathered with the
// log's lines.
void AddConsoleLog(const char* text, std::size_t length);
void AddConsoleLog(const std::string& text);
void FlushStringLog();
