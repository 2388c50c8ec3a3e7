#pragma once

#include "URLConnectionDelegate.h"
#include "URLRequest.h"
#include "URLResponse.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {

class URLConnection;
class URLDownloadDelegate;

// Downloads an address into a file, resuming a partial earlier download. Bytes go to
// `temporaryPath`; when that file already holds some, the request asks for the rest with a Range
// field: a 206 answer starting there is appended, a 200 answer starts the file over. A completed
// 200/206 download is moved to `destinationPath` in one step. The request's maximumBodyLength()
// bounds the whole file, a resumed part included (0: no bound): a file announced or growing past
// it fails the download with URLError::DataLengthExceedsMaximum and its temporary file is removed.
// Nothing is written through a link: what is at `temporaryPath` is resumed from and written only
// when it is a regular file; a symbolic link or other file there fails the download
// (URLError::CannotCreateFile) and is left as it is.
// Runs on the starting thread's run loop; destroying the object cancels it.
class URLDownload : private URLConnectionDelegate {
public:
    URLDownload(URLRequest request, std::string destinationPath, std::string temporaryPath,
                URLDownloadDelegate* delegate);
    ~URLDownload() override;
    URLDownload(const URLDownload&) = delete;
    URLDownload& operator=(const URLDownload&) = delete;

    void start();
    // Stops the download; nothing more is reported. The temporary file keeps what arrived.
    void cancel();

    const std::string& destinationPath() const { return destinationPath_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

private:
    void startFrom(std::int64_t offset);
    void connectionDidReceiveResponse(URLConnection& connection, const URLResponse& response) override;
    void connectionDidReceiveData(URLConnection& connection, std::string_view data) override;
    void connectionDidFinishLoading(URLConnection& connection) override;
    void connectionDidFailWithError(URLConnection& connection, const URLError& error) override;
    void fail(const URLError& error);
    // Fails the download for a file longer than the maximum, removing what arrived of it.
    void failTooLong();
    void closeFile();

    URLRequest request_;
    std::string destinationPath_;
    std::string temporaryPath_;
    URLDownloadDelegate* delegate_;
    std::shared_ptr<URLConnection> connection_;
    URLResponse response_;
    std::int64_t offset_ = 0;
    std::int64_t received_ = 0;
    std::int64_t expected_ = -1;
    int fd_ = -1;
    bool restarted_ = false;
};

}  // namespace fnd
