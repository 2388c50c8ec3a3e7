// The root tab controller: its view's set-up, the four tabs, the notifications it hears, tab
// switching and the work of activation and resigning.

#include "MainViewController.h"

#include "CBStore.h"
#include "CardListViewController.h"
#include "Capi.h"
#include "ExploreViewController.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "InstanceObject.h"
#include "ModalAnimation.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PersonalCenterViewController.h"
#include "RoamingManager.h"
#include "Control.h"
#include "TabBar.h"
#include "VelantraWifi.h"
#include "WaitView.h"
#include "WiFiPointsManager.h"
#include "ZentravoViewController.h"

#include "Application.h"
#include "DelayedPerform.h"
#include "Device.h"
#include "Image.h"

#include <array>

namespace {

struct Tab {
    const char* title;
    int tag;
    const char* selectedImage;
    const char* image;
};

constexpr std::array<Tab, 4> kTabs{{
    {"连接", 1, "tab1_p.png", "tab1_n.png"},
    {"探索", 2, "tab2_p.png", "tab2_n.png"},
    {"获取", 3, "tab3_p.png", "tab3_n.png"},
    {"我的", 4, "tab4_p.png", "tab4_n.png"},
}};

const ui::Color kSelectedTitleColor = ui::Color::rgb(124, 188, 68);

// Failed probes in a row that count as logged off: three while logged in on the hotspot (the
// counter starts at 0), otherwise one (it starts at 2).
constexpr int kProbeFailuresWhileOnline = 0;
constexpr int kProbeFailuresOtherwise = 2;

}  // namespace

MainViewController::MainViewController() = default;

MainViewController::~MainViewController() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (welcomeUtil_) welcomeUtil_->cancel();
    fnd::DelayedPerform::cancelPreviousPerformRequests(this);
}

void MainViewController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    view()->setTag(kRootViewTag);
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.addObserver(this, "refreashPoints", nullptr, [this](const fnd::Notification&) { RefreashCredits(); });
    center.addObserver(this, "showrootnavbar", nullptr, [this](const fnd::Notification&) { showNavBar(); });
    center.addObserver(this, "hiddenrootnavbar", nullptr, [this](const fnd::Notification&) { hiddenNavBar(); });
    CBStore::sharedInstance().initialStore();
    view()->addSubview(WaitView::shareWaitView());
    showSplash();
}

void MainViewController::setTabbarViewController() {
    if (hasTabs()) return;
    modalAnimationController_ = std::make_shared<ModalAnimation>();

    auto connection = std::make_shared<ZentravoViewController>();
    connection->setDelegate(this);
    auto explore = std::make_shared<ExploreViewController>();
    auto shop = std::make_shared<CardListViewController>();
    auto personal = std::make_shared<PersonalCenterViewController>();
    const std::array<std::shared_ptr<ui::ViewController>, 4> roots{connection, explore, shop, personal};

    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    const bool modern = ui::Device::currentDevice().systemVersionNumber() >= 7.0;
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        auto navigation = std::make_shared<ui::NavigationController>(roots.at(i));
        auto item = std::make_shared<ui::TabBarItem>(kTabs.at(i).title, ui::Image::named(kTabs.at(i).image), kTabs.at(i).tag);
        item->setFinishedSelectedImage(ui::Image::named(kTabs.at(i).selectedImage), ui::Image::named(kTabs.at(i).image));
        ui::TextAttributes selectedTitle;
        selectedTitle.textColor = kSelectedTitleColor;
        item->setTitleTextAttributes(selectedTitle, ui::ControlState::Selected);
        navigation->setTabBarItem(item);
        tabs.push_back(std::move(navigation));
    }
    setViewControllers(std::move(tabs));
    if (modern) {
        tabBar().setTranslucent(false);
    } else {
        tabBar().setBackgroundImage(ui::Image::named("tabbar_bg.png"));
    }
    buildPointsBar();
    RefreashCredits();
}

void MainViewController::GoToTabitem(int tab) {
    setSelectedIndex(tab - 1);
}

void MainViewController::tabBarDidSelectItem(ui::TabBar& tabBar, ui::TabBarItem& item) {
    ui::TabBarController::tabBarDidSelectItem(tabBar, item);
    const auto phone = InstanceObject::bindPhoneString();
    if (item.tag() != kPersonalCentreTabTag || !phone) return;
    WiFiPointsManager& points = WiFiPointsManager::sharedManager();
    points.setGetpointsNum(0);
    points.getPointsFromServer(*phone);
}

void MainViewController::applicationDidBecomeActive(ui::Application& application) {
    VelantraWifi& wifi = VelantraWifi::shareWifiManager();
    wifi.setCheckNetFailesTimes(wifi.isApConnected() && wifi.connected() ? kProbeFailuresWhileOnline
                                                                         : kProbeFailuresOtherwise);
    wifi.checkNetworkConnected();
    WiFiPointsManager& points = WiFiPointsManager::sharedManager();
    if (InstanceObject::registerFlagInt() != 0) {
        points.setRegisterNum(kRegistrationRetries);
    } else {
        // A registered device refreshes once after an offer wall was opened, without retries.
        if (InstanceObject::refreashInt() != 0) return;
        points.setRegisterNum(0);
        InstanceObject::setRefreashInt(-1);
    }
    // Sealed once the screen shows, as the connection tab's exchanges.
    application.performAfterScreenUpdate(weak_from_this(),
                                         [this] { registerCuid(IdentifierAddition::uniqueDeviceIdentifier()); });
}

void MainViewController::registerCuid(const std::optional<std::string>& identifier) {
    if (!identifier) return;
    WiFiPointsManager& points = WiFiPointsManager::sharedManager();
    if (const auto phone = InstanceObject::bindPhoneString()) {
        points.setGetpointsNum(0);
        points.getPointsFromServer(*phone);
    } else {
        points.registerCuid(*identifier);
    }
}

void MainViewController::applicationWillTerminate(ui::Application& application) {
    (void)application;
    VelantraWifi::shareWifiManager().saveState();
    if (InstanceObject::RoamingDisableInt() != 0) RoamingManager::shardInstance().saveState();
}
