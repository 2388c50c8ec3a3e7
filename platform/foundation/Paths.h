#pragma once

#include "HomeLock.h"

#include <optional>
#include <string>

namespace fnd {

// The application container. Root: $TIVOROWIFI_HOME, else $XDG_DATA_HOME/tivorowifi, else
// ~/.local/share/tivorowifi. The root and its folders are created on first use, owner-only (0700;
// a folder an older version left wider is narrowed), once per process and root.
class Paths {
public:
    static std::string home();
    // Overrides the root for this process (tests use a fresh temporary root each; the shell's --home).
    static void setHome(const std::string& root);

    // Run at launch once the root is settled, before anything reads or writes the container: takes
    // the home's lock (HomeLock) and refuses a home whose own folder (Documents, Library, Library's
    // Caches, Application Support, Preferences and Keychains) is a symbolic link, which would lead
    // into another's files (HomeLock::Failure::Unusable, "cannot use the home: "<folder>" is a
    // symbolic link"); then from then on every file and folder the process creates is
    // owner-only (umask 077), and the temporaries of atomic writes and the empty placeholders of
    // set-asides that a crash or a kill cut short are removed from the container
    // (FileManager::removeStaleTemporaries). They lie beside the files written atomically: in
    // Documents and in Library's folders, and in folders directly inside those; nothing deeper is
    // looked into. What fails of the sweep is logged; the launch goes on. Returns the lock, which
    // the program holds for as long as it runs; nothing when it cannot be had (`error` and
    // `failure` say why, as HomeLock::take does), and then nothing in the container was read,
    // written or swept: another program may be working there.
    [[nodiscard]] static std::optional<HomeLock> prepareForLaunch(std::string* error = nullptr,
                                                                  HomeLock::Failure* failure = nullptr);

    static std::string documents();           // <root>/Documents
    static std::string caches();              // <root>/Library/Caches
    static std::string applicationSupport();  // <root>/Library/Application Support
    static std::string preferences();         // <root>/Library/Preferences

    static std::string documentPath(const std::string& fileName);  // documents() + "/" + fileName
};

}  // namespace fnd
