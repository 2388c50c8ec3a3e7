#pragma once

#include <string>

namespace fnd {

// The application container. Root: $TIVOROWIFI_HOME, else $XDG_DATA_HOME/tivorowifi, else
// ~/.local/share/tivorowifi. The folders are created on first use.
class Paths {
public:
    static std::string home();
    // Overrides the root for this process (tests use a fresh temporary root each; the shell's --home).
    static void setHome(const std::string& root);

    static std::string documents();           // <root>/Documents
    static std::string caches();              // <root>/Library/Caches
    static std::string applicationSupport();  // <root>/Library/Application Support
    static std::string preferences();         // <root>/Library/Preferences

    static std::string documentPath(const std::string& fileName);  // documents() + "/" + fileName
};

}  // namespace fnd
