// Each reader of gateway pages and service replies on the program's roads, on a hostile page of
// 100 KB and of 1 MiB (the most a body may hold): one opening repeated, the shape that makes a
// reader which starts over at each opening take time growing with the square of the page. A linear
// reader takes about ten times as long for the larger page; "bytes_per_second" shows the rate.

#include "BRQPageResult.h"
#include "BRQWISPr.h"
#include "HttpUtil.h"
#include "TimeCardBalanceRequest.h"
#include "VelantraWifi.h"
#include "WisprPatterns.h"
#include "WisprReply.h"

#include "HostilePages.h"

#include "HostilePageReads.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lab::HostilePages;

using Row = benchfloor::HostilePageRead;

// A page of `unit` repeated, ending in `ending`.
std::function<std::string(std::size_t)> repeated(std::string unit, std::string ending = {}) {
    return [unit, ending](std::size_t size) { return HostilePages::repeated(unit, size, ending); };
}

void cutBlock(const std::string& page) {
    std::string block = page;
    VelantraWifi::GetWisprDataFromData(block);
    benchmark::DoNotOptimize(block);
}

void readReply(const std::string& page) {
    benchmark::DoNotOptimize(WisprReply(page));
}

void findLoginRedirect(const std::string& page) {
    benchmark::DoNotOptimize(HttpUtil::getNextURLRequestWithData(page));
}

void findMetaRefresh(const std::string& page) {
    benchmark::DoNotOptimize(WisprPatterns::metaRefresh(page));
}

void findScriptRedirect(const std::string& page) {
    benchmark::DoNotOptimize(WisprPatterns::scriptRedirect(page));
}

void readBalance(const std::string& page) {
    benchmark::DoNotOptimize(TimeCardBalanceRequest::secondsInReply(page));
}

void digRoamingRedirect(const std::string& page) {
    benchmark::DoNotOptimize(BRQWISPr::diggRedirectUrl(page));
}

void cutRoamingBlock(const std::string& page) {
    benchmark::DoNotOptimize(BRQPageResult(page).getXmlFormatData());
}

const std::vector<Row>& rows() {
    const std::string meta = R"(<meta http-equiv="refresh" content=")";
    static const std::vector<Row> table = {
        {"wispr block", "xml declarations", repeated("<?xml ", ">"), cutBlock},
        {"wispr reply", "open elements", repeated("<a>"), readReply},
        {"wispr reply", "ampersands", repeated("&", ";"), readReply},
        {"login redirect", "meta refresh openings", repeated(meta, "\""), findLoginRedirect},
        {"login redirect", "script openings", repeated("<script>", ">"), findLoginRedirect},
        {"hotspot meta", "meta refresh openings", repeated(meta, "\""), findMetaRefresh},
        {"hotspot meta", "url= without a quote", [meta](std::size_t size) { return meta + HostilePages::repeated("url=", size); },
         findMetaRefresh},
        {"hotspot script", "script openings", repeated("<script>", ">"), findScriptRedirect},
        {"hotspot script", "address ends without a closing tag",
         [](std::size_t size) { return "<script>window.location.href=\"a" + HostilePages::repeated("\";", size); },
         findScriptRedirect},
        {"time card reply", "result code openings", repeated("<resultCode ", ">"), readBalance},
        {"time card reply", "balance openings",
         [](std::size_t size) { return "<resultCode a>0</resultCode>\n" + HostilePages::repeated("<balance ", size, ">"); },
         readBalance},
        {"roaming redirect", "distinct comments", [](std::size_t size) { return HostilePages::counted("<!--", "-->", size); },
         digRoamingRedirect},
        {"roaming redirect", "stray comment ends", repeated("-->", "<!--x-->"), digRoamingRedirect},
        {"roaming redirect", "one comment repeated", repeated("<!--x-->"), digRoamingRedirect},
        {"roaming redirect", "openings before copies of removed comments",
         [](std::size_t size) {
             const std::string comments = HostilePages::counted("<!--", "-->", size / 3);
             return comments + HostilePages::repeated("<!--", size / 3) + comments;
         },
         digRoamingRedirect},
        {"roaming block", "block openings", repeated("<WISPAccessGatewayParam"), cutRoamingBlock},
    };
    return table;
}

[[maybe_unused]] const bool registered = [] {
    benchfloor::registerHostilePageReads("ReadHostilePage", rows(), 1024 * 1024);
    return true;
}();

}  // namespace
