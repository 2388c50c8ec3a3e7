#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "IHttpWebClientObserver.h"

class CHttpClient;
class MFileDownloadObserver;

// Fetches one file with a GET over the engine's HTTP client and writes the body to a local file
// as it arrives, reporting the start, percent progress (when the server announced a length),
// completion and failure to its observer. A reply other than 200, a body shorter than its
// announced length, a body larger than the download limit (announced or as it arrives) or a
// failed write is a failure, and a failed download leaves no file under the local name. Each
// start replaces the previous transfer, whose partial file is removed.
class CFileDownload : public IHttpWebClientObserver {
public:
    enum {
        EUrlSize = 4096,  // the address: at most 4095 bytes are kept
    };
    // The largest body a download keeps unless told otherwise.
    static constexpr std::uint64_t DefaultLimit = 64ull * 1024 * 1024;

    explicit CFileDownload(MFileDownloadObserver& observer);
    virtual ~CFileDownload();
    CFileDownload(const CFileDownload&) = delete;
    CFileDownload& operator=(const CFileDownload&) = delete;

    // 0 when the transfer started; -1, with no report, when the downloader was stopped, the local
    // file cannot be created or the request cannot start. The downloader's own reports must not
    // start or stop a transfer (their HTTP client is still at work): -1 then.
    int StartDownloadFile(const std::string& url, const std::string& localPath);
    // Abandons a running transfer (without a report) and removes its partial file; the downloader
    // cannot start again afterwards. 0 (-1 from inside a report).
    int StopDownload();
    bool IsRunning() const;
    // The largest body a download may have, from the next piece it receives on.
    void SetLimit(std::uint64_t bytes);
    // Zero counters, not running, a fresh HTTP client (the previous one and its transfer end
    // without a report). Nothing from inside a report.
    void Reuse();

    // IHttpWebClientObserver
    void RequestBegin() override;
    void ReceiveHeaders() override;
    int ReceiveNotify(const char* bytes, int offset, int length) override;
    void RequestCompleted() override;
    void RequestError() override;
    // 1: the transport has already checked the server's certificate and host name.
    int VerifySSLCert(const t_SslCertData* cert) override;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };

    // Closes the file; false when its last bytes could not be written.
    bool CloseFile();
    void Fail();

    std::string m_strFileName;
    std::string m_strDldUrl;
    bool m_bHasContentLength;
    std::uint64_t m_ContentLength;
    std::uint64_t m_ReceiveSize;
    int m_HttpCode;
    bool m_bWriteFailed;
    std::uint64_t m_Limit;
    // The body is (or was announced) larger than the limit.
    bool m_bTooLarge;
    std::unique_ptr<CHttpClient> m_pRequest;
    bool m_IsRunning;
    // An HTTP client callback is running.
    bool m_bInCallback;
    std::unique_ptr<std::FILE, FileCloser> m_File;
    MFileDownloadObserver& m_Observer;
};
