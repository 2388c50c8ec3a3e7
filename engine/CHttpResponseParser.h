#pragma once

#include <string>
#include <vector>

class CHttpHeaderCollection;

// Reads the head of an HTTP response from its bytes as they arrive: gathers them until the header
// block ends (the first "\r\n\r\n" or "\n\n", whichever comes first) and splits off the body bytes
// that came with its end. The block is then read with ParseHead.
class CHttpResponseParser {
public:
    // The header block, its end included, must fit in 16,383 bytes.
    enum { EHeaderBufferSize = 16384 };
    enum TFeedResult { EHeaderTooLong = -1, ENeedMore = 0, EHeaderDone = 1 };

    CHttpResponseParser();

    // Forgets everything gathered: a new response begins.
    void Reset();
    // Gathers `count` bytes. EHeaderDone when the header block ended within them: the body bytes
    // that came with it start at `bytes + bodyOffset` (bodyOffset == count when none came).
    // Bytes fed after EHeaderDone are not gathered (they are body); feeding after EHeaderTooLong
    // keeps failing.
    TFeedResult Feed(const char* bytes, int count, int& bodyOffset);
    bool IsHeaderComplete() const;
    // The header block, its blank line included (empty until it is complete).
    const std::string& GetHeaderBlock() const;

    // Reads a header block: the status from its first line, then every following line of 1 to
    // 4094 characters holding a ":" as a name (the text before the first ":") and a value (the
    // text after it without leading blanks). "Set-Cookie" values go to `cookies` in order; other
    // names go to `headers`, the first of equal names winning. Returns -1 when the first line has
    // no end, 0 when it is empty (nothing else is read then), 1 otherwise.
    static int ParseHead(const std::string& block, int& httpCode, CHttpHeaderCollection& headers,
                         std::vector<std::string>& cookies);
    // The status of a status line: -1 unless it begins with "HTTP" in any case; otherwise the
    // decimal number in the three characters from the tenth on.
    static int ParserHttpCode(const std::string& line);

private:
    std::string m_Gathered;
    std::string m_HeaderBlock;
    bool m_HeaderComplete;
    bool m_TooLong;
};
