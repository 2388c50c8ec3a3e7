#include "RealmMapServiceFake.h"

#include "Lab.h"

#include <cstdlib>

namespace lab {

namespace {

constexpr const char* kStartingMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<pmap version="2.3">
  <province id="bj" name="北京">
    <domain name="PHS" value="phs.bj.lab.example">
      <pattern expr="^010[0-9]{7,8}$"/>
    </domain>
    <domain name="CDMA" value="cdma.bj.lab.example">
      <pattern expr="^133[0-9]{8}$"/>
    </domain>
  </province>
  <province id="sh" name="上海">
    <domain name="PHS" value="phs.sh.lab.example">
      <pattern expr="^021[0-9]{7,8}$"/>
    </domain>
    <domain name="CDMA" value="cdma.sh.lab.example">
      <pattern expr="^153[0-9]{8}$"/>
    </domain>
  </province>
</pmap>
)";

} // namespace

RealmMapServiceFake::RealmMapServiceFake()
    : map_(kStartingMap)
{
    http_.route("GET", kPath, [this](const RecordedRequest& request) { return answer(request); });
}

Answer RealmMapServiceFake::answer(const RecordedRequest& request) const
{
    std::lock_guard lock(mutex_);
    const std::optional<std::string> range = request.header("Range");
    if (!range)
        return Answer::make(200, map_, "text/xml");
    const std::string prefix = "bytes=";
    char* end = nullptr;
    const unsigned long long first =
        range->compare(0, prefix.size(), prefix) == 0 ? std::strtoull(range->c_str() + prefix.size(), &end, 10) : 0;
    if (end == nullptr || *end != '-' || first >= map_.size())
        return Answer::make(416, "").withHeader("Content-Range", "bytes */" + std::to_string(map_.size()));
    return Answer::make(206, map_.substr(first), "text/xml")
        .withHeader("Content-Range",
                    "bytes " + std::to_string(first) + "-" + std::to_string(map_.size() - 1) + "/" + std::to_string(map_.size()));
}

std::string RealmMapServiceFake::name() const
{
    return "realmMap";
}

void RealmMapServiceFake::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/lab/realmMap", http_);
}

HttpServer& RealmMapServiceFake::http()
{
    return http_;
}

std::string RealmMapServiceFake::mapUrl() const
{
    return http_.url(kPath);
}

void RealmMapServiceFake::setMap(std::string document)
{
    std::lock_guard lock(mutex_);
    map_ = std::move(document);
}

std::string RealmMapServiceFake::map() const
{
    std::lock_guard lock(mutex_);
    return map_;
}

} // namespace lab
