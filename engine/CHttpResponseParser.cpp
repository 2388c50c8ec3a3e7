#include "CHttpResponseParser.h"

#include <cstdlib>

#include "AddStringLog.h"
#include "CHttpHeaderCollection.h"

namespace {

constexpr std::size_t kMaxHeaderBlock = CHttpResponseParser::EHeaderBufferSize - 1;
constexpr std::size_t kMaxHeaderLine = 4094;

// The end of the first blank line at or after `from`, or npos.
std::size_t headerBlockEnd(const std::string& text, std::size_t from)
{
    const std::size_t crlf = text.find("\r\n\r\n", from);
    const std::size_t lf = text.find("\n\n", from);
    if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
    if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) return crlf + 4;
    return lf + 2;
}

// The line starting at `start` without its end ("\r\n" or "\n"); `next` is where the following
// line starts. False when no line end follows.
bool nextLine(const std::string& text, std::size_t start, std::string& line, std::size_t& next)
{
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    std::size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    line.assign(text, start, length);
    next = end + 1;
    return true;
}

}  // namespace

CHttpResponseParser::CHttpResponseParser()
    : m_HeaderComplete(false)
    , m_TooLong(false)
{
}

void CHttpResponseParser::Reset()
{
    m_Gathered.clear();
    m_HeaderBlock.clear();
    m_HeaderComplete = false;
    m_TooLong = false;
}

CHttpResponseParser::TFeedResult CHttpResponseParser::Feed(const char* bytes, int count, int& bodyOffset)
{
    bodyOffset = 0;
    if (m_TooLong) return EHeaderTooLong;
    if (m_HeaderComplete || bytes == nullptr || count <= 0) return m_HeaderComplete ? EHeaderDone : ENeedMore;

    const std::size_t before = m_Gathered.size();
    m_Gathered.append(bytes, static_cast<std::size_t>(count));
    // A blank line that began in an earlier piece ends at most three bytes back.
    const std::size_t end = headerBlockEnd(m_Gathered, before > 3 ? before - 3 : 0);
    if (end == std::string::npos) {
        if (m_Gathered.size() < kMaxHeaderBlock) return ENeedMore;
        m_TooLong = true;
        m_Gathered.clear();
        return EHeaderTooLong;
    }
    if (end > kMaxHeaderBlock) {
        m_TooLong = true;
        m_Gathered.clear();
        return EHeaderTooLong;
    }
    m_HeaderBlock.assign(m_Gathered, 0, end);
    m_Gathered.clear();
    m_HeaderComplete = true;
    bodyOffset = static_cast<int>(end - before);
    return EHeaderDone;
}

bool CHttpResponseParser::IsHeaderComplete() const
{
    return m_HeaderComplete;
}

const std::string& CHttpResponseParser::GetHeaderBlock() const
{
    return m_HeaderBlock;
}

int CHttpResponseParser::ParseHead(const std::string& block, int& httpCode, CHttpHeaderCollection& headers,
                                   std::vector<std::string>& cookies)
{
    std::string line;
    std::size_t next = 0;
    if (!nextLine(block, 0, line, next)) return -1;
    if (line.empty()) return 0;
    httpCode = ParserHttpCode(line);

    while (nextLine(block, next, line, next)) {
        if (line.empty() || line.size() > kMaxHeaderLine) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::size_t valueStart = line.find_first_not_of(" \t", colon + 1);
        const std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
        if (name == "Set-Cookie") {
            cookies.push_back(value);
        } else {
            headers.Insert(name, value);
        }
    }
    return 1;
}

int CHttpResponseParser::ParserHttpCode(const std::string& line)
{
    static constexpr char kHttp[] = "HTTP";
    if (line.size() < 4) return -1;
    for (int i = 0; i < 4; ++i) {
        const char c = line[static_cast<std::size_t>(i)];
        if (c != kHttp[i] && c != kHttp[i] - 'A' + 'a') return -1;
    }
    const std::string code = line.size() > 9 ? line.substr(9, 3) : std::string();
    AddConsoleLog("http code:" + code + "\n");
    return std::atoi(code.c_str());
}
