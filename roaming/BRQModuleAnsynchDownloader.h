#pragma once

#include "BRQObject.h"
#include "URLConnectionDelegate.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace fnd {
class URLConnection;
}

class BRQUpdateManager;

// Downloads one module file on the current thread's run loop, resuming a partial file: when the
// file and its version note ("<file>.plist", module name → remote version) are already there for
// the same remote version, only the rest is asked for. A module longer than kMaximumModuleLength,
// resumed part included, as announced or as it arrives, fails the download and leaves neither
// the file nor its note. The update manager hears the end through its download flags.
class BRQModuleAnsynchDownloader : public BRQObject, private fnd::URLConnectionDelegate {
public:
    static constexpr const char* kUserAgent = "Brisca Wi-Fi/3.2.0";
    // Phone books are tens of kilobytes; this leaves them room to grow.
    static constexpr std::uint64_t kMaximumModuleLength = 4 * 1024 * 1024;

    BRQModuleAnsynchDownloader(std::string moduleName, std::string downloadURL, std::string remoteVersion,
                               std::string filePath);
    ~BRQModuleAnsynchDownloader() override;
    BRQModuleAnsynchDownloader(const BRQModuleAnsynchDownloader&) = delete;
    BRQModuleAnsynchDownloader& operator=(const BRQModuleAnsynchDownloader&) = delete;

    // Prepares the file and starts the download with `delegate` told about its end: 0 when it has
    // started, -1 when it could not.
    int startReceiveWithDelegate(BRQUpdateManager* delegate);
    bool isReceiving() const;

    const std::string& moduleName() const { return moduleName_; }
    const std::string& remoteVersion() const { return remoteVersion_; }
    const std::string& downloadURL() const { return downloadURL_; }
    const std::string& filePath() const { return filePath_; }
    std::uint64_t startPos() const { return startPos_; }

private:
    void connectionDidReceiveResponse(fnd::URLConnection& connection, const fnd::URLResponse& response) override;
    void connectionDidReceiveData(fnd::URLConnection& connection, std::string_view data) override;
    void connectionDidFinishLoading(fnd::URLConnection& connection) override;
    void connectionDidFailWithError(fnd::URLConnection& connection, const fnd::URLError& error) override;

    std::string versionNotePath() const;
    bool decideStartOffset();
    // Ends the download; an empty status means success.
    void stopReceiveWithStatus(const std::string& status);
    // Bytes the module may still grow by.
    std::uint64_t roomLeft() const;
    // Ends the download of a module longer than the maximum, removing what arrived of it.
    void stopReceiveTooLong();

    std::string moduleName_;
    std::string remoteVersion_;
    std::string downloadURL_;
    std::shared_ptr<fnd::URLConnection> connection_;
    std::string filePath_;
    std::unique_ptr<std::ofstream> fileStream_;
    BRQUpdateManager* downloadDelegate_ = nullptr;  // not owned
    std::uint64_t startPos_ = 0;
    // Bytes of the module in the file: the resumed part and what arrived since.
    std::uint64_t length_ = 0;
};
