#include "HotspotDatabase.h"

#include "Lab.h"
#include "LabCA.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lab {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr double kGridStep = 0.002;

struct Box {
    double west = 0;
    double north = 0;
    double east = 0;
    double south = 0;
};

std::optional<nlohmann::json> bodyObject(const RecordedRequest& request)
{
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object())
        return std::nullopt;
    return body;
}

std::optional<Box> boxOf(const nlohmann::json& body)
{
    Box box;
    for (auto [key, field] : {std::pair{"nw_longitude", &box.west}, std::pair{"nw_latitude", &box.north},
                              std::pair{"se_longitude", &box.east}, std::pair{"se_latitude", &box.south}}) {
        const auto found = body.find(key);
        if (found == body.end() || !found->is_number())
            return std::nullopt;
        *field = found->get<double>();
    }
    return box;
}

bool inside(const HotspotDatabase::Hotspot& hotspot, const Box& box)
{
    return hotspot.latitude <= box.north && hotspot.latitude >= box.south && hotspot.longitude >= box.west &&
           hotspot.longitude <= box.east;
}

Answer jsonAnswer(const nlohmann::json& reply, const RecordedRequest& request)
{
    Answer answer = Answer::make(200, reply.dump(), kJsonType);
    const auto accepted = request.header("Accept-Encoding");
    if (accepted && accepted->find("gzip") != std::string::npos)
        return answer.gzipped();
    return answer;
}

} // namespace

std::uint32_t HotspotDatabase::packHours(int openHour, int openMinute, int closeHour, int closeMinute)
{
    return static_cast<std::uint32_t>(openHour & 0xff) << 24 | static_cast<std::uint32_t>(openMinute & 0xff) << 16 |
           static_cast<std::uint32_t>(closeHour & 0xff) << 8 | static_cast<std::uint32_t>(closeMinute & 0xff);
}

HotspotDatabase::HotspotDatabase(const LabCA& ca, double latitude, double longitude)
    : hotspots_(hotspotsAround(latitude, longitude, kDefaultCount))
    , server_(ca.validLeaf())
{
    server_.route("POST", kQueryPath, [this](const RecordedRequest& request) { return query(request); });
    server_.route("POST", kDetailPath, [this](const RecordedRequest& request) { return detail(request); });
}

std::string HotspotDatabase::name() const
{
    return "hotspot-database";
}

void HotspotDatabase::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/operator/hotspotDatabase", server_);
}

HttpServer& HotspotDatabase::server()
{
    return server_;
}

void HotspotDatabase::setHotspots(std::vector<Hotspot> hotspots)
{
    std::lock_guard lock(mutex_);
    hotspots_ = std::move(hotspots);
}

void HotspotDatabase::addHotspot(Hotspot hotspot)
{
    std::lock_guard lock(mutex_);
    hotspots_.push_back(std::move(hotspot));
}

std::vector<HotspotDatabase::Hotspot> HotspotDatabase::hotspots() const
{
    std::lock_guard lock(mutex_);
    return hotspots_;
}

std::vector<HotspotDatabase::Hotspot> HotspotDatabase::hotspotsAround(double latitude, double longitude, int count)
{
    return grid(latitude, longitude, count, kGridStep);
}

std::vector<HotspotDatabase::Hotspot> HotspotDatabase::hotspotsWithin(double latitude, double longitude, int count,
                                                                      double span)
{
    const double side = std::ceil(std::sqrt(static_cast<double>(std::max(count, 1))));
    return grid(latitude, longitude, count, std::min(kGridStep, span / side));
}

std::vector<HotspotDatabase::Hotspot> HotspotDatabase::grid(double latitude, double longitude, int count, double step)
{
    static const char* const kKinds[] = {"营业厅", "咖啡厅", "酒店", "商场"};
    std::vector<Hotspot> hotspots;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int i = 0; i < count; ++i) {
        const int row = i / side - side / 2;
        const int column = i % side - side / 2;
        Hotspot hotspot;
        hotspot.sid = "lab" + std::to_string(1000 + i);
        hotspot.name = "Velantra热点" + std::to_string(i + 1);
        hotspot.address = "实验路" + std::to_string(i + 1) + "号";
        // To a tenth of a microdegree, so that a reply spends no digits on the grid's rounding.
        hotspot.latitude = std::round((latitude + row * step) * 1e7) / 1e7;
        hotspot.longitude = std::round((longitude + column * step) * 1e7) / 1e7;
        hotspot.type = kKinds[i % 4];
        hotspot.province = "四川";
        hotspot.city = "成都";
        hotspot.district = "实验区";
        hotspot.landmark = "实验广场";
        hotspot.coverage = "大厅及二楼";
        for (std::size_t day = 0; day < hotspot.openingHours.size(); ++day)
            hotspot.openingHours[day] = day < 5 ? packHours(8, 30, 22, 0) : packHours(10, 0, 23, 59);
        hotspots.push_back(std::move(hotspot));
    }
    return hotspots;
}

Answer HotspotDatabase::query(const RecordedRequest& request) const
{
    const auto body = bodyObject(request);
    const auto box = body ? boxOf(*body) : std::nullopt;
    if (!box)
        return Answer::make(400, "a JSON object with the four edges of the box is expected\n");
    nlohmann::json result = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (const Hotspot& hotspot : hotspots_) {
        if (!inside(hotspot, *box))
            continue;
        result.push_back({{"sid", hotspot.sid},
                          {"name", hotspot.name},
                          {"address", hotspot.address},
                          {"latitude", hotspot.latitude},
                          {"longitude", hotspot.longitude}});
    }
    return jsonAnswer({{"result", result}}, request);
}

Answer HotspotDatabase::detail(const RecordedRequest& request) const
{
    const auto body = bodyObject(request);
    if (!body || !body->contains("sid") || !(*body)["sid"].is_string())
        return Answer::make(400, "a JSON object with the hotspot's \"sid\" is expected\n");
    const std::string sid = (*body)["sid"].get<std::string>();
    static const char* const kDays[] = {"open_mon", "open_tue", "open_wed", "open_thu",
                                        "open_fri", "open_sat", "open_sun"};
    std::lock_guard lock(mutex_);
    for (const Hotspot& hotspot : hotspots_) {
        if (hotspot.sid != sid)
            continue;
        nlohmann::json record{{"sid", hotspot.sid},         {"name", hotspot.name},
                              {"type", hotspot.type},       {"province", hotspot.province},
                              {"city", hotspot.city},       {"district", hotspot.district},
                              {"address", hotspot.address}, {"landmark", hotspot.landmark},
                              {"coverage", hotspot.coverage},
                              {"latitude", std::to_string(hotspot.latitude)},
                              {"longitude", std::to_string(hotspot.longitude)}};
        for (std::size_t day = 0; day < hotspot.openingHours.size(); ++day)
            record[kDays[day]] = hotspot.openingHours[day];
        return jsonAnswer(record, request);
    }
    return jsonAnswer(nlohmann::json::object(), request);
}

} // namespace lab
