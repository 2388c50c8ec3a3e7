// The engine's readers of gateway pages on a hostile page of 100 KB and of 512 KiB (the most a
// reply body may hold): one opening repeated, the shape that makes a reader which starts over at
// each opening take time growing with the square of the page. A linear reader takes about five
// times as long for the larger page; "bytes_per_second" shows the rate.
#include "HostilePageReads.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "CWISPrUtil.h"
#include "CWisprMessage.h"
#include "EnginePageReader.h"
#include "HostilePages.h"

namespace {

constexpr const char* kMessageStart = "<?xml version=\"1.0\"?><WISPAccessGatewayParam><Redirect>";
constexpr const char* kMessageEnd = "</Redirect></WISPAccessGatewayParam>";

using Row = benchfloor::HostilePageRead;

void readMessage(const std::string& text) {
    CWisprMessage message;
    benchmark::DoNotOptimize(message.ParserEx(text.c_str()));
}

void readPage(const std::string& page) {
    static test_support::SilentWisprObserver observer;
    static test_support::EnginePageReader reader(observer);
    std::string block;
    benchmark::DoNotOptimize(reader.GetWisprMessage(page, block));
    std::string address;
    benchmark::DoNotOptimize(reader.ProcessHTMLMetaTag(page, address));
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"message", "unclosed fields",
         [](std::size_t size) { return lab::HostilePages::repeated("<a>", size, kMessageEnd).insert(0, kMessageStart); },
         readMessage},
        {"message", "distinct unclosed fields",
         [](std::size_t size) { return kMessageStart + lab::HostilePages::counted("<a", ">", size) + kMessageEnd; },
         readMessage},
        {"message", "closing tags in the name of a closing tag",
         [](std::size_t size) { return lab::HostilePages::repeated("</", size, ">" + std::string(kMessageEnd)).insert(0, kMessageStart); },
         readMessage},
        {"page", "meta tags",
         [](std::size_t size) { return lab::HostilePages::repeated("<meta http-equiv=\"refresh\">", size).insert(0, "<html>"); },
         readPage},
        {"page", "block openings", [](std::size_t size) { return lab::HostilePages::repeated("<WISPAccessGatewayParam>", size); },
         readPage},
    };
    return table;
}

[[maybe_unused]] const bool registered = [] {
    benchfloor::registerHostilePageReads("ReadHostileEnginePage", rows(), CWISPrUtil::MaxBodySize);
    return true;
}();

}  // namespace
