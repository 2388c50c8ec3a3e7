#pragma once

#include <cstdint>

namespace fnd {

class URLDownload;
class URLError;
class URLResponse;

// Receives the events of one URLDownload on the run loop that started it. Every method is optional.
class URLDownloadDelegate {
public:
    virtual ~URLDownloadDelegate() = default;

    virtual void downloadDidReceiveResponse(URLDownload& download, const URLResponse& response) {
        (void)download;
        (void)response;
    }
    // Bytes of the file so far (a resumed download counts the part it had) and the full size, or
    // -1 while the server does not tell it.
    virtual void downloadDidProgress(URLDownload& download, std::int64_t bytesReceived, std::int64_t bytesExpected) {
        (void)download;
        (void)bytesReceived;
        (void)bytesExpected;
    }
    // The exchange completed with `response`'s status. With 200 or 206 the file is now at the
    // destination; with any other status nothing was written and a partial file stays for later.
    virtual void downloadDidFinish(URLDownload& download, const URLResponse& response) {
        (void)download;
        (void)response;
    }
    // A transport failure, the time-out, or the file could not be written; the bytes received so
    // far stay in the temporary file for a later resume. A file longer than the maximum
    // (URLError::DataLengthExceedsMaximum) leaves no temporary file.
    virtual void downloadDidFail(URLDownload& download, const URLError& error) {
        (void)download;
        (void)error;
    }
};

}  // namespace fnd
