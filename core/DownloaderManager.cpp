#include "DownloaderManager.h"

#include "ProvinceMapper.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "Paths.h"
#include "RunLoop.h"
#include "URLDownload.h"
#include "URLError.h"
#include "UserDefaults.h"
#include "Value.h"

#include <cmath>

namespace {

constexpr const char* kMapName = "pmap.xml";
// FLT_MAX and half the step to the next float up: numbers smaller in size round to a finite float,
// this one and larger ones to an infinity.
constexpr double kFloatRoundingLimit = 0x1.ffffffp127;

// `number` as a float when it rounds to a finite one.
std::optional<float> floatVersion(double number) {
    if (!(std::fabs(number) < kFloatRoundingLimit)) return std::nullopt;
    return static_cast<float>(number);
}

std::string stagingFolder() {
    return fnd::Paths::documentPath("temp");
}

}  // namespace

DownloaderManager& DownloaderManager::sharedManager() {
    static DownloaderManager manager;
    return manager;
}

DownloaderManager::DownloaderManager() {
    initialPmapXML();
}

DownloaderManager::~DownloaderManager() = default;

void DownloaderManager::initialPmapXML() {
    const std::string inUse = fnd::Paths::documentPath(kMapName);
    if (fnd::FileManager::exists(inUse)) return;
    std::string error;
    const std::optional<std::string> bundled = fnd::Bundle::main().pathForResource("pmap", "xml");
    const std::optional<std::string> document = bundled ? fnd::FileManager::readFile(*bundled, &error) : std::nullopt;
    if (!document || !fnd::FileManager::writeAtomically(inUse, *document, &error))
        fnd::Log::error("realm map: the bundle's map was not copied: " + (bundled ? error : "the bundle has none"));
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setFloat(kVersionKey, kBundledVersion);
    defaults.synchronize();
}

bool DownloaderManager::shouldUpdateWithHversion(float version) {
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    if (!std::isfinite(version) || !defaults.hasKey(kVersionKey)) return false;
    const float stored = defaults.floatForKey(kVersionKey);
    return !std::isfinite(stored) || stored < version;
}

void DownloaderManager::updatePmapXML(double version, const std::optional<std::string>& url) {
    if (!url || url->empty()) return;
    const std::optional<float> mapVersion = floatVersion(version);
    if (!mapVersion) {
        fnd::Log::warning("realm map: the announced version " + fnd::Value(version).stringValue() +
                          " is no version a map has; the announcement is left");
        return;
    }
    if (shouldUpdateWithHversion(*mapVersion)) downloadPmapXML(*url, *mapVersion);
}

void DownloaderManager::downloadPmapXML(const std::string& url, std::optional<float> version) {
    sharedManager().start(url, version);
}

void DownloaderManager::start(const std::string& url, std::optional<float> version) {
    if (download_) {
        fnd::Log::info("realm map: a download is running; " + url + " is left for a later announcement");
        return;
    }
    std::string error;
    const std::string folder = stagingFolder();
    if (!fnd::FileManager::createDirectories(folder, &error)) {
        fnd::Log::error("realm map: " + error);
        return;
    }
    downloadingVersion_ = version;
    fnd::URLRequest request(url);
    request.setMaximumBodyLength(kMaximumMapLength);
    // A server that trickles the map would otherwise hold the one download, and every later
    // announcement with it; what arrived stays for the next download to resume.
    request.setTotalTimeoutInterval(request.timeoutInterval());
    download_ = std::make_unique<fnd::URLDownload>(request, folder + "/" + kMapName,
                                                   folder + "/" + kMapName + ".temp",
                                                   static_cast<fnd::URLDownloadDelegate*>(this));
    download_->start();
}

void DownloaderManager::downloadDidFinish(fnd::URLDownload&, const fnd::URLResponse& response) {
    // The download object is dropped after this call returns, on a later pass of the loop.
    fnd::RunLoop::current().post([this, status = response.statusCode()] {
        if (status == 200 || status == 206) install();
        download_.reset();
    });
}

void DownloaderManager::downloadDidFail(fnd::URLDownload&, const fnd::URLError& error) {
    fnd::Log::info("realm map: download failed: " + error.description());
    fnd::RunLoop::current().post([this] { download_.reset(); });
}

void DownloaderManager::install() {
    const std::string staged = download_->destinationPath();
    std::string error;
    const std::optional<std::string> document = fnd::FileManager::readFile(staged, &error);
    if (!document || ProvinceMapper::ParseProvinces(*document).empty()) {
        fnd::Log::error("realm map: the downloaded map holds no province; the map in use stays");
        fnd::FileManager::remove(staged);
        return;
    }
    if (!fnd::FileManager::writeAtomically(fnd::Paths::documentPath(kMapName), *document, &error)) {
        fnd::Log::error("realm map: " + error);
        return;
    }
    ProvinceMapper::sharedManager().LoadXmlFile();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    if (downloadingVersion_ && std::isfinite(*downloadingVersion_)) defaults.setFloat(kVersionKey, *downloadingVersion_);
    defaults.synchronize();
    fnd::FileManager::remove(staged);
}
