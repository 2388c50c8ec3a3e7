#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lab {

class Lab;

// The `tivoro-lab` program: starts the CA and every fake of the catalog, writes the deployment
// settings that point at them and place the device among the hotspot database's hotspots (to
// standard output, or to the file named by --settings-out),
// and, with --documents, the roaming databases an application home starts with, then serves until SIGINT or SIGTERM, or until standard input closes with --exit-on-stdin-close.
// --points-history N lengthens every points history the service sends by N older entries;
// --hotspots N fills the hotspot database with N hotspots around the device.
class LabProgram {
public:
    // `arguments` without the program name; returns the exit status.
    int run(const std::vector<std::string>& arguments);

private:
    bool parse(const std::vector<std::string>& arguments);
    void writeSettings(const std::string& text) const;
    void writeDocuments(const Lab& lab) const;
    static void packHotspots(const Lab& lab, int count);
    void waitForTheEnd(int signals) const;

    std::string settingsOut_;
    std::string documents_;
    int olderPointsEntries_ = 0;
    std::optional<int> hotspots_;
    bool exitOnStdinClose_ = false;
    bool help_ = false;
};

} // namespace lab
