#pragma once

namespace ui {

// The character set a person's terminal is read in. Every command and screen of the shell is UTF-8,
// so the line editor (LineEditor) must take the typed bytes as UTF-8 whatever the environment
// names: nothing (as under cron or in a bare container), the C locale's one byte per character, or
// a locale of the person's own. The editor's library (GNU Readline) takes its character set from
// LC_CTYPE, which it sets, as each line starts, to the locale the environment names (the first of
// LC_ALL, LC_CTYPE and LANG that is set), or keeps when none is named. The person's own locale is
// never taken, UTF-8 though it may be: its rules of case could change how the program compares the
// ASCII words it reads (header names, schemes, network names), as a Turkish or Azeri one does ("I"
// and "i" are no pair there).
class TerminalCharacters {
public:
    TerminalCharacters() = delete;

    // Sets LC_CTYPE to C.UTF-8 (UTF-8, with the case rules of ASCII), which the environment then
    // names (in LC_ALL when that is set, else in LC_CTYPE) so that the editor keeps it and never
    // changes the locale afterwards. The locale and the environment are the process's: call it
    // before any other thread starts. Throws std::runtime_error when C.UTF-8 cannot be set (the
    // locale is then the C locale, as at the start), std::system_error when the environment cannot
    // be changed.
    static void useUtf8();
};

}  // namespace ui
