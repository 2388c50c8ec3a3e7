#pragma once

namespace ui {

// The character set a person's terminal is read in. Every command and screen of the shell is UTF-8,
// so the line editor (LineEditor) must take the typed bytes as UTF-8 whatever the environment
// names: nothing (as under cron or in a bare container), or the C locale's one byte per character.
// The editor's library (GNU Readline) takes its character set from LC_CTYPE, which it sets, as each
// line starts, to the locale the environment names (the first of LC_ALL, LC_CTYPE and LANG that is
// set), or keeps when none is named.
class TerminalCharacters {
public:
    TerminalCharacters() = delete;

    // Sets LC_CTYPE to the locale the environment names when that is UTF-8, else to C.UTF-8, which
    // the environment then names (in LC_ALL when that is set, else in LC_CTYPE) so that the editor
    // keeps it and never changes the locale afterwards. The locale and the environment are the
    // process's: call it before any other thread starts. Throws std::runtime_error when C.UTF-8
    // cannot be set, std::system_error when the environment cannot be changed.
    static void useUtf8();
};

}  // namespace ui
