#include "HotspotTest.h"

#include "AccountConfigUtil.h"
#include "Application.h"
#include "CaptiveNetwork.h"
#include "Clock.h"
#include "KeyedArchive.h"
#include "KitStarts.h"
#include "LoginAccountUtil.h"
#include "ProvinceMapper.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "DeploymentSettings.h"
#include "LabCA.h"

#include <chrono>

namespace hotspot_test {

HotspotTest::HotspotTest() : statistics(lab::LabCA::shared()) {}

void HotspotTest::SetUp() {
    fnd::RunLoop::main();
    ASSERT_TRUE(fnd::RunLoop::isMainThread());
    fnd::Clock::useVirtualTime(kStart);
    drainMain();

    lab::DeploymentSettings settings;
    settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
    for (const lab::Fake* fake : std::initializer_list<const lab::Fake*>{&gateway, &balance, &statistics, &ownService})
        fake->addSettings(settings);
    settings.set("/realm/timeCard", "card.corvanta.example");
    settings.set("/realm/defaultMobile", "cdma.corvanta.example");
    settings.set("/hotspot/offerWallAppId", "0123456789abcdef");
    settings.set("/hotspot/offerWallAppSecret", "fedcba9876543210");
    settings.set("/hotspot/adPublisherKey", "20140306-5a1f-4c2e-9b7d-0e3c8f6a2d41");
    settings.set("/update/baseUrl", "http://127.0.0.1:9");
    settings.set("/update/downloadPageUrl", "http://127.0.0.1:9/c.html");
    settings.set("/network/wifiInterface", "lo");
    fnd::Settings::loadText(settings.text());

    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    ProvinceMapper::FreeInstance();
    ui::Application::sharedApplication().reset();
    kits::KitStarts::clear();
    setSSID(VelantraWifi::kHotspotSSID);
    net::Reachability::setStatusOverride(net::Reachability::Status::ViaWiFi);
}

void HotspotTest::TearDown() {
    wifi.reset();
    drainMain();
    net::Reachability::setStatusOverride(std::nullopt);
    net::CaptiveNetwork::shared().clearSSIDOverride();
    ui::Application::sharedApplication().reset();
    fnd::Clock::useRealTime();
}

void HotspotTest::start() {
    wifi = std::make_unique<VelantraWifi>();
    wifi->initWithFile(statePath(), &recorder);
}

void HotspotTest::setAccount(const std::string& userName, const std::string& city, const std::string& password) {
    const fnd::Value record =
        fnd::Value::dictionary({{"CFG_UserName", userName}, {"CFG_City", city}, {"CFG_Password", password}});
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(record, AccountConfigUtil::GetDataFileName()));
    AccountConfigUtil::updateConfigDic();
}

void HotspotTest::setSSID(std::optional<std::string> ssid) {
    net::CaptiveNetwork::shared().setSSIDOverride(std::move(ssid));
}

void HotspotTest::login() {
    wifi->loginAsyn("ignored", "ignored");
    ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
}

void HotspotTest::logoff() {
    wifi->doLogoutAsyn();
    ASSERT_TRUE(spinUntil([&] { return !wifi->isActived(); }));
}

bool HotspotTest::spinUntil(const std::function<bool()>& condition, double limit) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        fnd::RunLoop::main().runOnce(0.05);
    }
    return true;
}

void HotspotTest::drainMain() {
    while (fnd::RunLoop::main().runOnce(0)) {
    }
}

}  // namespace hotspot_test
