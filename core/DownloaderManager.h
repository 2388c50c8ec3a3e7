#pragma once

#include "URLDownloadDelegate.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace fnd {
class URLDownload;
}

// Keeps the realm map "pmap.xml" of Documents current: copies the bundle's map there on first run
// (version 2.2 under the user default "hVersion") and installs newer maps announced by the
// client-statistics reply. A download goes to the staging folder "temp" of Documents ("pmap.xml",
// resumable through "pmap.xml.temp") and replaces the map in use, atomically, only when it holds at
// least one province; the map is then reloaded and its version stored. A map longer than
// kMaximumMapLength is not taken, and nothing of it stays. One download runs at a time, for a
// minute at most however the server sends the map (what arrived stays for resuming):
// announcements that come meanwhile are left for the next report.
class DownloaderManager : private fnd::URLDownloadDelegate {
public:
    // Realm maps are tens of kilobytes.
    static constexpr std::size_t kMaximumMapLength = 1024 * 1024;
    static constexpr float kBundledVersion = 2.2f;
    static constexpr const char* kVersionKey = "hVersion";

    // The shared instance; making it runs initialPmapXML().
    static DownloaderManager& sharedManager();

    // Copies the bundle's map into Documents when none is there.
    void initialPmapXML();

    // Downloads the map at `url` when one is given and the announced version is newer
    // (shouldUpdateWithHversion). The announcement's number is a version only when a float holds
    // it (it is finite and rounds to a finite float); another (1e39, an infinity, not a number) is
    // no version, and the announcement is left, the stored version with it.
    static void updatePmapXML(double version, const std::optional<std::string>& url);
    // True when a version is stored and it is lower than `version`, a finite number. A stored
    // version that is no finite number is lower than any.
    static bool shouldUpdateWithHversion(float version);
    // Downloads and installs the map at `url`, storing `version` when one is given and finite.
    static void downloadPmapXML(const std::string& url, std::optional<float> version);

    bool isDownloading() const { return download_ != nullptr; }

    ~DownloaderManager() override;
    DownloaderManager(const DownloaderManager&) = delete;
    DownloaderManager& operator=(const DownloaderManager&) = delete;

private:
    DownloaderManager();
    void start(const std::string& url, std::optional<float> version);
    void install();

    void downloadDidFinish(fnd::URLDownload& download, const fnd::URLResponse& response) override;
    void downloadDidFail(fnd::URLDownload& download, const fnd::URLError& error) override;

    std::unique_ptr<fnd::URLDownload> download_;
    std::optional<float> downloadingVersion_;
};
