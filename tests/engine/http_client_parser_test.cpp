#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CHttpHeaderCollection.h"
#include "CHttpResponseParser.h"

namespace {

struct Split {
    std::string head;
    std::string body;
};

// Feeds `response` in pieces of the given sizes (the last piece takes the rest); the head and the
// body bytes the parser split off.
Split feed(const std::string& response, const std::vector<std::size_t>& sizes, CHttpResponseParser& parser)
{
    Split split;
    std::size_t at = 0;
    std::size_t piece = 0;
    while (at < response.size()) {
        const std::size_t size = piece < sizes.size() ? sizes[piece++] : response.size() - at;
        const std::string bytes = response.substr(at, size);
        at += bytes.size();
        if (parser.IsHeaderComplete()) {
            split.body += bytes;
            continue;
        }
        int bodyOffset = -1;
        if (parser.Feed(bytes.data(), int(bytes.size()), bodyOffset) == CHttpResponseParser::EHeaderDone) {
            split.head = parser.GetHeaderBlock();
            split.body += bytes.substr(static_cast<std::size_t>(bodyOffset));
        }
    }
    return split;
}

TEST(HttpResponseParserTest, TheHeaderBlockIsFoundWhereverThePiecesAreCut)
{
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    const std::string body = "<html>\r\n\r\n</html>";
    const std::string response = head + body;
    for (std::size_t cut = 1; cut < response.size(); ++cut) {
        CHttpResponseParser parser;
        const Split split = feed(response, {cut}, parser);
        EXPECT_EQ(split.head, head) << "cut at " << cut;
        EXPECT_EQ(split.body, body) << "cut at " << cut;
    }
    CHttpResponseParser parser;
    const Split split = feed(response, std::vector<std::size_t>(response.size(), 1), parser);
    EXPECT_EQ(split.head, head);
    EXPECT_EQ(split.body, body);
}

TEST(HttpResponseParserTest, TheFirstBlankLineEndsTheBlockWhicheverLineEndItUses)
{
    struct Case {
        std::string response;
        std::string head;
    } const cases[] = {
        {"HTTP/1.0 200 OK\n\nbody\r\n\r\n", "HTTP/1.0 200 OK\n\n"},
        {"HTTP/1.0 200 OK\r\n\r\nbody\n\n", "HTTP/1.0 200 OK\r\n\r\n"},
        {"HTTP/1.0 200 OK\r\nA: b\r\n\nbody", "HTTP/1.0 200 OK\r\nA: b\r\n\n"},
    };
    for (const Case& c : cases) {
        CHttpResponseParser parser;
        EXPECT_EQ(feed(c.response, {}, parser).head, c.head) << c.response;
    }
}

TEST(HttpResponseParserTest, AHeaderBlockMustFitIn16383Bytes)
{
    const std::string start = "HTTP/1.0 200 OK\r\nX: ";
    const auto blockOf = [&](std::size_t size) { return start + std::string(size - start.size() - 4, 'v') + "\r\n\r\n"; };

    CHttpResponseParser fits;
    const std::string largest = blockOf(16383);
    EXPECT_EQ(feed(largest + "body", {1000, 1000}, fits).head, largest);

    CHttpResponseParser tooLong;
    const std::string block = blockOf(16384);
    int bodyOffset = 0;
    EXPECT_EQ(tooLong.Feed(block.data(), int(block.size()), bodyOffset), CHttpResponseParser::EHeaderTooLong);
    EXPECT_EQ(tooLong.Feed("\r\n\r\n", 4, bodyOffset), CHttpResponseParser::EHeaderTooLong);

    CHttpResponseParser endless;
    const std::string line(16383, 'x');
    EXPECT_EQ(endless.Feed(line.data(), 16382, bodyOffset), CHttpResponseParser::ENeedMore);
    EXPECT_EQ(endless.Feed(line.data(), 1, bodyOffset), CHttpResponseParser::EHeaderTooLong);
}

TEST(HttpResponseParserTest, StatusCodesComeFromTheThreeCharactersAfterTheVersion)
{
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 302 Found", 302}, {"http/1.0 404 Not Found", 404}, {"HtTp/1.0 503", 503},
        {"HTTP/1.0 2", 2},           {"HTTP/1.0", 0},                 {"ICY 200 OK", -1},
        {"HTT", -1},                 {"", -1},
    };
    for (const auto& [line, code] : cases) EXPECT_EQ(CHttpResponseParser::ParserHttpCode(line), code) << line;
}

TEST(HttpResponseParserTest, HeaderLinesAreSplitAtTheFirstColon)
{
    int code = 0;
    CHttpHeaderCollection headers;
    std::vector<std::string> cookies;
    const std::string block = "HTTP/1.0 200 OK\r\n"
                              "Refresh: 5; url=http://Portal.Example:8080/Login\r\n"
                              "Blank:\r\n"
                              "Tabbed:\t value with: colon \r\n"
                              "Set-Cookie: a=1\r\n"
                              "Set-Cookie: b=2\r\n"
                              ": no name\r\n"
                              "X-Long: " + std::string(5000, 'l') + "\r\n"
                              "\r\n";
    ASSERT_EQ(CHttpResponseParser::ParseHead(block, code, headers, cookies), 1);
    EXPECT_EQ(code, 200);
    EXPECT_EQ(headers.GetHeaderValue("Refresh"), "5; url=http://Portal.Example:8080/Login");
    EXPECT_TRUE(headers.Contains("Blank"));
    EXPECT_EQ(headers.GetHeaderValue("Blank"), "");
    EXPECT_EQ(headers.GetHeaderValue("Tabbed"), "value with: colon ");
    EXPECT_EQ(headers.GetHeaderValue(""), "no name");
    EXPECT_FALSE(headers.Contains("X-Long")) << "lines of more than 4094 characters are skipped";
    EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));

    EXPECT_EQ(CHttpResponseParser::ParseHead("\r\n\r\n", code, headers, cookies), 0);
    EXPECT_EQ(CHttpResponseParser::ParseHead("HTTP/1.0 200", code, headers, cookies), -1);
}

}  // namespace
