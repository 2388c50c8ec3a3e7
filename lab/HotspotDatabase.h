#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lab {

class LabCA;

// The operator's hotspot database over HTTPS. POST kQueryPath with the JSON box {"nw_longitude",
// "nw_latitude", "se_longitude", "se_latitude"} is answered {"result": [hotspot, ...]} with the
// hotspots inside the box (each "sid", "name", "address", "latitude", "longitude"); POST kDetailPath
// with {"sid"} is answered the hotspot's whole record, or an empty object for an unknown id. A body
// that is not such an object is answered 400. Answers go gzip-encoded when the request accepts gzip.
//
// At construction it holds kDefaultCount hotspots spread on a small grid around the given point
// (each about 0.002 degrees from the next). Scripted answers (server().enqueue) come first.
// Settings under "/operator/hotspotDatabase".
class HotspotDatabase : public Fake {
public:
    static constexpr const char* kQueryPath = "/QueryWiFiHot.ashx";
    static constexpr const char* kDetailPath = "/QueryWiFiHotDetail.ashx";
    static constexpr double kDefaultLatitude = 30.6600;
    static constexpr double kDefaultLongitude = 104.0600;
    static constexpr int kDefaultCount = 9;

    struct Hotspot {
        std::string sid;
        std::string name;
        std::string address;
        double latitude = 0;
        double longitude = 0;
        std::string type;
        std::string province;
        std::string city;
        std::string district;
        std::string landmark;
        std::string coverage;
        // Opening hours Monday to Sunday, packed: opening hour, opening minute, closing hour and
        // closing minute from the most significant byte down.
        std::array<std::uint32_t, 7> openingHours{};
    };

    // Packs "HH:MM - HH:MM" hours the way the database sends them.
    static std::uint32_t packHours(int openHour, int openMinute, int closeHour, int closeMinute);

    HotspotDatabase(const LabCA& ca, double latitude = kDefaultLatitude, double longitude = kDefaultLongitude);

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& server();
    // Replaces the hotspots (an empty list empties the database).
    void setHotspots(std::vector<Hotspot> hotspots);
    void addHotspot(Hotspot hotspot);
    std::vector<Hotspot> hotspots() const;

    // The hotspots the lab starts with around a point.
    static std::vector<Hotspot> hotspotsAround(double latitude, double longitude, int count);
    // `count` such hotspots packed on a grid inside the square of `span` degrees centred on a point
    // (spread as the starting ones are when they fit so).
    static std::vector<Hotspot> hotspotsWithin(double latitude, double longitude, int count, double span);

private:
    static std::vector<Hotspot> grid(double latitude, double longitude, int count, double step);
    Answer query(const RecordedRequest& request) const;
    Answer detail(const RecordedRequest& request) const;

    mutable std::mutex mutex_;
    std::vector<Hotspot> hotspots_;
    // Last: it stops (and its handlers end) before the hotspots go.
    HttpServer server_;
};

} // namespace lab
