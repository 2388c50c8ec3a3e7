// The hotspot map answered with many hotspots at once: one iteration opens the map, moves it to
// the lab's hotspots (which sends the query), waits until the reply is read and every hotspot of it
// placed, and closes the map. The hotspot database of the lab on loopback holds 2,000 or 8,000
// hotspots, all inside the box the map asks for, so the reply lists them all (about 240 KB and
// 960 KB of JSON, under the 1 MiB a reply may hold). The two replies differ only in length:
// placing them takes time in proportion to the hotspots, and the ratio printed at the end (8,000
// against 2,000) is about 4; a map that placed each hotspot by looking through the others, or laid
// every pin out again for each one, shows about 16.

#include "Clock.h"
#include "Label.h"
#include "LocationSource.h"
#include "MapViewController.h"
#include "Paths.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"
#include "HotspotDatabase.h"
#include "LabCA.h"

#include "FloorRatio.h"
#include "TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr double kLatitude = lab::HotspotDatabase::kDefaultLatitude;
constexpr double kLongitude = lab::HotspotDatabase::kDefaultLongitude;
// The located map's span, and the square the hotspots fill inside it.
constexpr double kMapSpan = 0.01;
constexpr double kHotspotSpan = 0.008;
// The longest one reply may take before the iteration counts as failed.
constexpr auto kReplyLimit = std::chrono::minutes(2);

// A container root, the lab's hotspot database, the device located among its hotspots and virtual
// time (the map's location poll never ticks: the benchmark moves the map itself).
class World {
public:
    World() : home_("map-bench-"), database_(lab::LabCA::shared()) {
        fnd::Paths::setHome(home_.path());
        fnd::UserDefaults::resetStandard();
        lab::DeploymentSettings settings;
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        database_.addSettings(settings);
        fnd::Settings::loadText(settings.text());
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        loc::LocationSource::shared().setCoordinate(loc::Coordinate{kLatitude, kLongitude});
    }

    void holdHotspots(int count) {
        database_.setHotspots(lab::HotspotDatabase::hotspotsWithin(kLatitude, kLongitude, count, kHotspotSpan));
    }

    // Opens the map on the hotspots and reads the reply; the status label's text once the reply is
    // read ("" when none came within the limit).
    static std::string openAndPlace() {
        auto map = std::make_shared<MapViewController>();
        auto* status = static_cast<ui::Label*>(map->view()->viewWithTag(MapViewController::kStatusLabelTag));
        map->mapView()->setRegion({{kLatitude, kLongitude}, {kMapSpan, kMapSpan}});
        const auto end = std::chrono::steady_clock::now() + kReplyLimit;
        while (status->text().rfind("共获取", 0) != 0) {
            if (std::chrono::steady_clock::now() >= end) return "no answer: " + status->text();
            fnd::RunLoop::main().runOnce(0.01);
        }
        return status->text();
    }

private:
    benchfloor::TemporaryFolder home_;
    lab::HotspotDatabase database_;
};

void HotspotMapReply(benchmark::State& state, World& world, int count) {
    world.holdHotspots(count);
    const std::string placed = "共获取" + std::to_string(count) + "个热点";
    for (auto _ : state) {
        const std::string shown = World::openAndPlace();
        if (shown != placed) {
            state.SkipWithError(("the map showed \"" + shown + "\"").c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

int main(int argc, char** argv) {
    World world;
    for (const int count : {2000, 8000}) {
        benchmark::RegisterBenchmark(("HotspotMapReplyOf" + std::to_string(count)).c_str(), HotspotMapReply,
                                     std::ref(world), count)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return benchfloor::runWithFloorRatios(argc, argv, {{"HotspotMapReplyOf8000", "HotspotMapReplyOf2000"}});
}
