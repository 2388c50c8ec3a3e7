#pragma once

#include <string>

// The engine's log. Every line the engine logs (the steps of each exchange, the requests it sends
// and the replies it gets) goes to the system console and, once the host has named a file here,
// is appended to that file. The system console is the system log (syslog, in its private
// authentication facility, one message a line), which a person at the terminal does not see; a
// host shows it on standard error as well with ShowEngineConsoleOnTerminal. The lines hold logoff addresses with session tokens, so a file the
// engine creates is owner-only (0600) whatever the umask, and an existing one is made so. The
// engine never truncates, rotates or removes it; a file removed or moved away is created anew at
// the path from the next step of an exchange on. Each line is in the file by the time the engine's
// call that logs it returns, so a crash or a kill keeps every line logged before it; the console
// gets the lines of each step at its end and before each result.
//
// `path` applies to the whole library (every engine and upgrade controller of the process) from
// the next line on; an empty path (the default) writes no file. At most 1,023 characters are kept.
void SetEngineLogFile(const std::string& path);

// Whether the console's lines go to standard error as well, from the next line on (they do not at
// the start). It applies to the whole process's console, the host's own lines there included.
void ShowEngineConsoleOnTerminal(bool shown);
