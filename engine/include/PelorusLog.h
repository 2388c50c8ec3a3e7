#pragma once

#include <string>

// The engine's log. Every line the engine logs (the steps of each exchange, the requests it sends
// and the replies it gets) goes to standard error and, once the host has named a file here, is
// appended to that file. The lines hold logoff addresses with session tokens, so a file the
// engine creates is owner-only (0600) whatever the umask, and an existing one is made so. The
// engine never truncates, rotates or removes it; a file removed or moved away is created anew at
// the path. Lines are written at the end of each step and before each result is reported.
//
// `path` applies to the whole library (every engine and upgrade controller of the process) from
// the next line on; an empty path (the default) writes no file. At most 1,023 characters are kept.
void SetEngineLogFile(const std::string& path);
