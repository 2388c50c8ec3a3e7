#include "TrackingServer.h"

#include "Lab.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace lab {

namespace {

constexpr int kLargestSide = 2048;

// The pages the lab's content links to: name, title and text.
struct ContentPage {
    const char* name;
    const char* title;
    const char* text;
};

constexpr ContentPage kContentPages[] = {
    {"free-zone", "免费专区", "免费专区的影视、音乐和新闻在Velantra网络下无需认证即可访问。"},
    {"surfing_news", "每日要闻", "Velantra热点新增覆盖三百个地铁站。"},
    {"welcome", "Skarvent WiFi", "Skarvent WiFi：跨网络，不限流，网速快。"},
    {"active_lottery", "幸运抽奖", "天天抽大奖，时长豆送不停。"},
    {"freezone", "视讯", "免费视讯在Velantra网络下无需认证即可观看。"},
};

const ContentPage* contentPage(std::string_view name)
{
    for (const ContentPage& page : kContentPages) {
        if (name == page.name)
            return &page;
    }
    return nullptr;
}

// The content page a request's path names ("/page/NAME.html"), or nullptr.
const ContentPage* requestedPage(const std::string& path)
{
    const std::string_view prefix = TrackingServer::kPagePrefix;
    const std::string_view suffix = ".html";
    if (path.size() <= prefix.size() + suffix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return nullptr;
    return contentPage(std::string_view(path).substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

void appendWord(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void appendChunk(std::string& out, const char* type, const std::string& data)
{
    appendWord(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    appendWord(out, static_cast<std::uint32_t>(crc));
}

// "WxH/NAME.png" → the two sides, or nothing.
bool parseSize(const std::string& rest, int& width, int& height)
{
    const auto cross = rest.find('x');
    const auto slash = rest.find('/');
    if (cross == std::string::npos || slash == std::string::npos || cross > slash)
        return false;
    try {
        std::size_t used = 0;
        width = std::stoi(rest.substr(0, cross), &used);
        if (used != cross)
            return false;
        height = std::stoi(rest.substr(cross + 1, slash - cross - 1), &used);
        if (used != slash - cross - 1)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide &&
           rest.size() > slash + 1;
}

} // namespace

TrackingServer::TrackingServer()
{
    server_.setFallback([this](const RecordedRequest& request) { return answer(request); });
}

std::string TrackingServer::name() const
{
    return "tracking";
}

void TrackingServer::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/lab/tracking", server_);
}

HttpServer& TrackingServer::server()
{
    return server_;
}

std::string TrackingServer::url(const std::string& pathAndQuery) const
{
    return server_.url(pathAndQuery);
}

std::string TrackingServer::imageUrl(const std::string& name, int width, int height) const
{
    return server_.url(std::string(kImagePrefix) + std::to_string(width) + "x" + std::to_string(height) + "/" + name +
                       ".png");
}

std::string TrackingServer::pageUrl(const std::string& name) const
{
    if (contentPage(name) == nullptr)
        throw std::logic_error("lab: the tracking server serves no page \"" + name + "\"");
    return server_.url(std::string(kPagePrefix) + name + ".html");
}

std::string TrackingServer::trackUrl(const std::string& kind) const
{
    return server_.url(std::string(kTrackPrefix) + kind + "?rnd=[rnd]&imei=[imei]&uid=[userid]&phone=[phone]&pid=[pid]");
}

std::vector<std::string> TrackingServer::tracked() const
{
    std::vector<std::string> targets;
    for (const RecordedRequest& request : server_.requests()) {
        if (request.path.rfind(kTrackPrefix, 0) == 0)
            targets.push_back(request.target);
    }
    return targets;
}

std::string TrackingServer::png(int width, int height)
{
    std::string header;
    appendWord(header, static_cast<std::uint32_t>(width));
    appendWord(header, static_cast<std::uint32_t>(height));
    header += std::string{8, 2, 0, 0, 0};  // 8 bits per sample, RGB, no interlace
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);  // no filter
        for (int x = 0; x < width; ++x)
            rows += std::string{'\x7c', '\xbc', '\x44'};
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf packedSize = static_cast<uLongf>(packed.size());
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                 static_cast<uLong>(rows.size())) != Z_OK)
        throw std::runtime_error("lab: image compression failed");
    packed.resize(packedSize);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

Answer TrackingServer::answer(const RecordedRequest& request) const
{
    if (request.method != "GET")
        return Answer::make(405, "only GET\n");
    if (request.path.rfind(kTrackPrefix, 0) == 0)
        return Answer::make(200, "ok\n");
    int width = 0;
    int height = 0;
    if (request.path.rfind(kImagePrefix, 0) == 0 &&
        parseSize(request.path.substr(std::string(kImagePrefix).size()), width, height))
        return Answer::make(200, png(width, height), "image/png");
    if (const ContentPage* page = requestedPage(request.path))
        return Answer::page(page->title, page->text);
    return Answer::make(404, "not found\n");
}

} // namespace lab
