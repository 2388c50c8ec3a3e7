#include "CFileDownload.h"

#include <cstdio>

#include "AddStringLog.h"
#include "CHttpClient.h"
#include "HttpContentLength.h"
#include "MFileDownloadObserver.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr std::size_t kLongestUrl = CFileDownload::EUrlSize - 1;

// Marks an HTTP client callback for its duration.
class CallbackScope {
public:
    explicit CallbackScope(bool& flag) : m_Flag(flag), m_Was(flag) { m_Flag = true; }
    ~CallbackScope() { m_Flag = m_Was; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    bool& m_Flag;
    bool m_Was;
};

}  // namespace

void CFileDownload::FileCloser::operator()(std::FILE* file) const
{
    std::fclose(file);
}

CFileDownload::CFileDownload(MFileDownloadObserver& observer)
    : m_bHasContentLength(false)
    , m_ContentLength(0)
    , m_ReceiveSize(0)
    , m_HttpCode(0)
    , m_bWriteFailed(false)
    , m_Limit(DefaultLimit)
    , m_bTooLarge(false)
    , m_pRequest(std::make_unique<CHttpClient>(this))
    , m_IsRunning(false)
    , m_bInCallback(false)
    , m_Observer(observer)
{
}

CFileDownload::~CFileDownload() = default;

void CFileDownload::Reuse()
{
    if (m_bInCallback) return;
    m_bHasContentLength = false;
    m_ContentLength = 0;
    m_ReceiveSize = 0;
    m_HttpCode = 0;
    m_bWriteFailed = false;
    m_bTooLarge = false;
    m_IsRunning = false;
    m_pRequest = std::make_unique<CHttpClient>(this);
    m_strFileName.clear();
    m_strDldUrl.clear();
}

int CFileDownload::StartDownloadFile(const std::string& url, const std::string& localPath)
{
    if (m_bInCallback) return -1;
    if (!m_pRequest) {
        // Stopped for good: the refusal is reported like a failed transfer.
        m_Observer.OnDownloadError(-1, 0);
        return -1;
    }
    // A new download never writes into the file of an earlier one; an abandoned one leaves none.
    const bool abandoned = m_IsRunning;
    const std::string abandonedFile = m_strFileName;
    Reuse();
    CloseFile();
    if (abandoned) std::remove(abandonedFile.c_str());
    m_File.reset(std::fopen(localPath.c_str(), "wb"));
    if (!m_File) return -1;

    m_strFileName = localPath;
    m_strDldUrl = url.substr(0, kLongestUrl);
    if (m_pRequest->GetUrl(m_strDldUrl.c_str()) != 0) {
        AddStringLog("download could not start\r\n", kLogLevel);
        CloseFile();
        std::remove(localPath.c_str());
        return -1;
    }
    m_IsRunning = true;
    return 0;
}

int CFileDownload::StopDownload()
{
    if (m_bInCallback) return -1;
    if (m_IsRunning) {
        m_pRequest.reset();
        m_IsRunning = false;
        CloseFile();
        std::remove(m_strFileName.c_str());
    }
    return 0;
}

bool CFileDownload::IsRunning() const
{
    return m_IsRunning;
}

void CFileDownload::SetLimit(std::uint64_t bytes)
{
    m_Limit = bytes;
}

bool CFileDownload::CloseFile()
{
    if (!m_File) return true;
    return std::fclose(m_File.release()) == 0;
}

void CFileDownload::RequestBegin()
{
    CallbackScope scope(m_bInCallback);
    m_Observer.OnBeginDownload(0);
}

void CFileDownload::ReceiveHeaders()
{
    m_HttpCode = m_pRequest->GetHttpCode();
    m_bHasContentLength = GetContentLength(*m_pRequest->GetResponseHeaders(), m_ContentLength);
    m_bTooLarge = m_bHasContentLength && m_ContentLength > m_Limit;
}

int CFileDownload::ReceiveNotify(const char* bytes, int offset, int length)
{
    CallbackScope scope(m_bInCallback);
    // An error page is no package: its body is not kept; nor is a body past the limit.
    if (m_HttpCode != 200 || m_bWriteFailed || m_bTooLarge) return 0;
    if (bytes == nullptr || length <= offset) return 1;
    std::uint64_t count = static_cast<std::uint64_t>(length - offset);
    if (m_bHasContentLength && count > m_ContentLength - m_ReceiveSize) count = m_ContentLength - m_ReceiveSize;
    if (m_ReceiveSize + count > m_Limit) {
        m_bTooLarge = true;
        return 0;
    }
    if (m_File && count > 0 && std::fwrite(bytes + offset, 1, static_cast<std::size_t>(count), m_File.get()) != count) {
        AddStringLog("download could not write the file\r\n", kLogLevel);
        m_bWriteFailed = true;
        return 0;
    }
    m_ReceiveSize += count;
    if (!m_bHasContentLength) return length - offset;
    if (m_ContentLength > 0) m_Observer.OnDownloadNotify(static_cast<int>(m_ReceiveSize * 100 / m_ContentLength), 0);
    // The announced length has arrived: the body is complete.
    return m_ReceiveSize < m_ContentLength ? length - offset : 0;
}

void CFileDownload::RequestCompleted()
{
    CallbackScope scope(m_bInCallback);
    m_IsRunning = false;
    const bool written = CloseFile() && !m_bWriteFailed;
    const bool whole = !m_bHasContentLength || m_ReceiveSize == m_ContentLength;
    if (m_HttpCode != 200 || !written || !whole || m_bTooLarge) {
        char text[128];
        std::snprintf(text, sizeof text, "download failed: status %d, %llu bytes%s\r\n", m_HttpCode,
                      static_cast<unsigned long long>(m_ReceiveSize), m_bTooLarge ? ", larger than the limit" : "");
        AddStringLog(text, kLogLevel);
        Fail();
        return;
    }
    FlushStringLog();
    m_Observer.OnDownloadCompleted(0);
}

void CFileDownload::RequestError()
{
    CallbackScope scope(m_bInCallback);
    m_IsRunning = false;
    CloseFile();
    Fail();
}

void CFileDownload::Fail()
{
    std::remove(m_strFileName.c_str());
    FlushStringLog();
    m_Observer.OnDownloadError(-1, 0);
}

int CFileDownload::VerifySSLCert(const t_SslCertData* /*cert*/)
{
    return 1;
}
