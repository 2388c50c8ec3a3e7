#include "ZentravoAppDelegate.h"

#include "ContentCaches.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "MainViewController.h"
#include "NdUncaughtExceptionHandler.h"
#include "PaymentResultHandler.h"
#include "PointsExchangeOutcome.h"
#include "ProvinceMapper.h"
#include "PushedNotificationViewController.h"
#include "ShareResultHandler.h"
#include "UnreadableFileAlert.h"
#include "UserGuideViewController.h"

#include "Application.h"
#include "Bundle.h"
#include "Device.h"
#include "Image.h"
#include "InterfaceStep.h"
#include "Log.h"
#include "NavigationBarAppearance.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "UnreadableFile.h"
#include "UserDefaults.h"

#include <mutex>
#include <set>

namespace {

constexpr const char* kVersionKey = "version";

}  // namespace

struct ZentravoAppDelegate::ToldFiles {
    // Whether `path` is told of for the first time.
    bool first(const std::string& path) {
        std::lock_guard lock(mutex);
        return paths.insert(path).second;
    }

    std::mutex mutex;
    std::set<std::string> paths;
};

ZentravoAppDelegate::ZentravoAppDelegate()
    : window_(ui::Window::make()),
      mainViewController_(std::make_shared<MainViewController>()),
      toldNotWritten_(std::make_shared<ToldFiles>()),
      setAsideObservation_(fnd::NotificationCenter::defaultCenter().addObserver(
          this, fnd::UnreadableFile::kSetAsideNotification, nullptr, [](const fnd::Notification& notification) {
              UnreadableFileAlert::show(notification.userInfo["path"].stringValue(),
                                        notification.userInfo["aside"].stringValue());
          })),
      notWrittenObservation_(fnd::NotificationCenter::defaultCenter().addObserver(
          this, fnd::UnreadableFile::kNotWrittenNotification, nullptr,
          [told = toldNotWritten_](const fnd::Notification& notification) {
              const std::string path = notification.userInfo["path"].stringValue();
              if (told->first(path)) UnreadableFileAlert::showNotWritten(path);
          })) {}

ZentravoAppDelegate::~ZentravoAppDelegate() {
    fnd::NotificationCenter::defaultCenter().removeObserver(notWrittenObservation_);
    fnd::NotificationCenter::defaultCenter().removeObserver(setAsideObservation_);
    ProvinceMapper::FreeInstance();
}

bool ZentravoAppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                                   const fnd::Value& launchOptions) {
    launchStep_ = std::make_unique<net::InterfaceStep>();
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // Settings that could not be read start over (the guide shows again): the person is told why.
    if (const auto aside = defaults.takeSetAsideFile()) UnreadableFileAlert::show(defaults.path(), *aside);
    ContentCaches::keepApart(defaults);
    if (defaults.hasKey("roamingDisable")) InstanceObject::setRoamingDisableInt(0);
    if (defaults.hasKey("isRegisterOK")) InstanceObject::setRegisterFlagInt(0);
    if (const auto login = LoginAccountUtil::GetLoginConfig()) {
        if (const auto phone = (*login)["bindphone"].asString()) InstanceObject::setBindPhoneString(*phone);
    }
    // Observes "shareSuccess" from now on.
    shareResults_ = std::make_unique<ShareResultHandler>();
    application.setStatusBarHidden(false, true);
    applyBarAppearance(application);

    const std::string version = fnd::Bundle::main().infoString("CFBundleShortVersionString");
    const auto stored = defaults.stringForKey(kVersionKey);
    if (stored && *stored == version) {
        window_->setRootViewController(mainViewController_);
    } else {
        defaults.setObject(kVersionKey, version);
        std::string error;
        if (!defaults.synchronize(&error)) fnd::Log::warning("launch: user defaults not written: " + error);
        auto guide = std::make_shared<UserGuideViewController>();
        guide->setDelegate(this);
        window_->setRootViewController(guide);
    }
    window_->makeKeyAndVisible();
    // A points exchange an earlier process could not see through is stored or told of.
    PointsExchangeOutcome::resume();
    application.setApplicationIconBadgeNumber(0);
    application.registerForRemoteNotificationTypes(ui::Application::Badge | ui::Application::Sound |
                                                   ui::Application::Alert);
    const fnd::Value& payload = launchOptions[ui::Application::kLaunchOptionsRemoteNotificationKey];
    if (!payload.isNull()) showPushedMessage(payload);
    NdUncaughtExceptionHandler::setDefaultHandler();
    return true;
}

void ZentravoAppDelegate::applyBarAppearance(ui::Application& application) const {
    auto& bar = ui::NavigationBarAppearance::shared();
    if (ui::Device::currentDevice().systemVersionNumber() >= 7.0) {
        application.setStatusBarStyle(ui::Application::StatusBarStyle::Default);
        bar.setTintColor(ui::Color::grayColor());
        bar.setBackgroundImage(ui::Image::named("titlebar_bg_ios7.jpg"));
    } else {
        bar.setBackgroundImage(ui::Image::named("titlebar_bg.jpg"));
        application.setStatusBarStyle(ui::Application::StatusBarStyle::BlackOpaque);
    }
    bar.setShadowImage(ui::Image::named("shadow.png"));
    ui::TextAttributes title;
    title.textColor = ui::Color::blackColor();
    title.shadowOffset = ui::Size{0, 0};
    bar.setTitleTextAttributes(title);
}

void ZentravoAppDelegate::beginSetRootViewController(UserGuideViewController& guide) {
    guide.setDelegate(nullptr);
    guide.removeFromParentViewController();
    window_->setRootViewController(mainViewController_);
}

void ZentravoAppDelegate::applicationDidBecomeActive(ui::Application& application) {
    application.setApplicationIconBadgeNumber(0);
    mainViewController_->applicationDidBecomeActive(application);
    fnd::NotificationCenter::defaultCenter().post(
        "resume_animations", nullptr, fnd::Value::dictionary({{"resume_animations", "resume_animations"}}));
    launchStep_.reset();
}

void ZentravoAppDelegate::applicationWillResignActive(ui::Application& application) {
    mainViewController_->applicationWillTerminate(application);
}

bool ZentravoAppDelegate::applicationOpenURL(ui::Application& application, const std::string& url,
                                             const std::string& sourceApplication, const fnd::Value& annotation) {
    (void)application, (void)annotation;
    return handleOpenURL(url, sourceApplication);
}

bool ZentravoAppDelegate::applicationHandleOpenURL(ui::Application& application, const std::string& url) {
    (void)application;
    // The opener is unknown on this road, so no kit's answer is taken from it.
    return handleOpenURL(url, {});
}

bool ZentravoAppDelegate::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    // A payment result is handled whatever the kits answer; the answer is theirs alone.
    PaymentResultHandler::shared().parseURL(url, sourceApplication);
    return shareResults_ && shareResults_->handleOpenURL(url, sourceApplication);
}

void ZentravoAppDelegate::applicationDidReceiveRemoteNotification(ui::Application& application,
                                                                  const fnd::Value& userInfo) {
    (void)application;
    if (mainViewController_->presentedViewController() != nullptr) return;
    showPushedMessage(userInfo);
}

void ZentravoAppDelegate::showPushedMessage(const fnd::Value& payload) {
    const fnd::Value& alert = payload["aps"]["alert"];
    // The message is "aps" → "alert" → "body"; an alert sent as a plain text is the message itself.
    const auto body = alert.isString() ? alert.asString() : alert["body"].asString();
    if (!body) return;
    auto message = std::make_shared<PushedNotificationViewController>();
    message->setMessage(body);
    message->setUrl(payload["url"].asString());
    auto navigation = std::make_shared<ui::NavigationController>(message);
    navigation->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    mainViewController_->presentViewController(navigation, true);
}
