/*
 * These tests feed status and header lines to ResponseHead one at a time and check how each line
 * is classified, which status code is kept, whether the head is complete, and which fields it
 * collects. They also check ContentRange::parse, which yields the first byte and the total of a
 * "bytes" range or refuses the text.
 */
#include "ContentRange.h"
#include "ResponseHead.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using fnd::ContentRange;
using fnd::ResponseHead;
using Line = ResponseHead::Line;

// One head reads every line, so what an earlier line set up decides how a later line is
// classified. The kinds come back in input order.
std::vector<Line> readAll(ResponseHead& head, const std::vector<std::string>& lines) {
    std::vector<Line> kinds;
    for (const std::string& line : lines) kinds.push_back(head.read(line));
    return kinds;
}

TEST(ResponseHeadTest, ReadsStatusFieldsFoldedLinesAndTheEnd) {
    ResponseHead head;
    // Field values are trimmed, so "  /next " becomes "/next". The tab-led line is a folded
    // continuation joined to the previous value, so "a" and "b" give "a b". A line without a colon
    // is Ignored, and the empty line ends the head.
    const std::vector<Line> kinds = readAll(head, {"HTTP/1.1 302 Found\r\n", "Location:  /next \r\n", "X-Note: a\r\n",
                                                   "\t b \r\n", "no colon here\r\n", "\r\n"});
    EXPECT_EQ(kinds, (std::vector<Line>{Line::Status, Line::Field, Line::Field, Line::Field, Line::Ignored, Line::End}));
    EXPECT_EQ(head.status(), 302);
    EXPECT_TRUE(head.complete());
    EXPECT_EQ(head.fields(), (std::vector<fnd::URLHeaders::Field>{{"Location", "/next"}, {"X-Note", "a b"}}));
}

TEST(ResponseHeadTest, AnInterimAnswerIsReplacedByTheFinalOne) {
    ResponseHead head;
    const std::vector<Line> kinds =
        readAll(head, {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n", "\r\n"});
    // The blank line after the 100 answer is Ignored rather than End. The interim field is then
    // absent from fields(), because the next status line starts the head afresh.
    EXPECT_EQ(kinds, (std::vector<Line>{Line::Status, Line::Field, Line::Ignored, Line::Status, Line::Field, Line::End}));
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.fields(), (std::vector<fnd::URLHeaders::Field>{{"Content-Length", "2"}}));
}

TEST(ResponseHeadTest, TrailerFieldsAndAFoldedFirstLineAreIgnored) {
    ResponseHead head;
    EXPECT_EQ(head.read("HTTP/2 200\r\n"), Line::Status);
    // A folded line with no field before it has nothing to join, so it is dropped.
    EXPECT_EQ(head.read(" folded before any field\r\n"), Line::Ignored);
    EXPECT_EQ(head.read("\r\n"), Line::End);
    // Once End has been returned, every later line is Ignored, so trailer fields never reach
    // fields().
    EXPECT_EQ(head.read("X-Trailer: late\r\n"), Line::Ignored);
    EXPECT_EQ(head.read("\r\n"), Line::Ignored);
    EXPECT_TRUE(head.fields().empty());
}

TEST(ResponseHeadTest, StatusCodesOfStatusLines) {
    struct Case {
        const char* line;
        int status;
    };
    // Each line is still classified Status, but the code counts only when three digits follow the
    // version. Extra spaces are allowed, while "20", a missing code or letters give 0.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found", 404}, {"HTTP/2 200", 200},  {"HTTP/1.0  503  busy", 503},
        {"HTTP/1.1 20", 0},              {"HTTP/1.1", 0},      {"HTTP/1.1 abc", 0},
    };
    for (const Case& c : cases) {
        ResponseHead head;
        EXPECT_EQ(head.read(c.line), Line::Status) << c.line;
        EXPECT_EQ(head.status(), c.status) << c.line;
    }
}

TEST(ContentRangeTest, ReadsFirstAndTotalOrRefuses) {
    struct Case {
        const char* field;
        std::optional<std::pair<std::int64_t, std::int64_t>> range;  // first, total
    };
    // A "*" total reads as -1, but a "*" range is refused. Trailing junk, a missing part, a unit
    // other than bytes, a negative number and a first byte too long to fit are all refused.
    const Case cases[] = {
        {"bytes 100-199/1000", std::pair<std::int64_t, std::int64_t>{100, 1000}},
        {"bytes 0-0/*", std::pair<std::int64_t, std::int64_t>{0, -1}},
        {"bytes */1000", std::nullopt},
        {"bytes 100/1000", std::nullopt},
        {"bytes 100-199/1000x", std::nullopt},
        {"bytes 100-199/", std::nullopt},
        {"bytes 100-199", std::nullopt},
        {"items 100-199/1000", std::nullopt},
        {"bytes 99999999999999999999-1/2", std::nullopt},
        {"bytes -5-9/10", std::nullopt},
        {"bytes 0-1/-7", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ContentRange> range = ContentRange::parse(c.field);
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.field;
        if (!range) continue;
        EXPECT_EQ(range->first, c.range->first) << c.field;
        EXPECT_EQ(range->total, c.range->second) << c.field;
    }
}

}  // namespace
