#include "Application.h"

#include "ApplicationDelegate.h"
#include "Window.h"

#include "Clock.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Timer.h"
#include "Value.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

std::set<std::string> defaultSchemes() { return {"http", "https", "tel", "sms", "mailto", "itms-apps", "maps"}; }

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return {};
    }
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return {};
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// What a person would call the handler of an address of `scheme`.
std::string handlerOf(const std::string& scheme) {
    if (scheme == "http" || scheme == "https") {
        return "a browser page";
    }
    if (scheme == "tel") {
        return "the telephone";
    }
    if (scheme == "sms") {
        return "messages";
    }
    if (scheme == "mailto") {
        return "mail";
    }
    if (scheme == "itms-apps" || scheme == "itms") {
        return "the App Store";
    }
    if (scheme == "maps") {
        return "maps";
    }
    return "another application";
}

}  // namespace

Application::Application() : openableSchemes_(defaultSchemes()) {}

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

void Application::reset() {
    for (auto& s : scheduled_) {
        s.timer->invalidate();
    }
    scheduled_.clear();
    delivered_.clear();
    afterScreenUpdate_.clear();
    popups_.clear();
    webPageLoader_ = nullptr;
    windows_.clear();
    keyWindow_ = nullptr;
    openedURLs_.clear();
    openedURLReading_.clear();
    openableSchemes_ = defaultSchemes();
    delegate_ = nullptr;
    state_ = State::Inactive;
    launched_ = false;
    badge_ = 0;
    networkActivity_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    statusBarHidden_ = false;
    remoteTypes_ = None;
}

void Application::performAfterScreenUpdate(std::weak_ptr<const void> owner, std::function<void()> fn) {
    afterScreenUpdate_.emplace_back(std::move(owner), std::move(fn));
}

void Application::screenDrawn() {
    for (auto& [owner, fn] : afterScreenUpdate_) {
        fnd::RunLoop::main().post([owner = std::move(owner), fn = std::move(fn)] {
            if (!owner.expired()) fn();
        });
    }
    afterScreenUpdate_.clear();
}

void Application::post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name, this); }

void Application::launch() { launch(fnd::Value()); }

void Application::launch(const fnd::Value& launchOptions) {
    if (launched_) {
        return;
    }
    launched_ = true;
    state_ = State::Inactive;
    if (delegate_) {
        delegate_->applicationDidFinishLaunchingWithOptions(*this, launchOptions);
    }
    post(kDidFinishLaunchingNotification);
    becomeActive();
}

void Application::becomeActive() {
    if (state_ == State::Active) {
        return;
    }
    state_ = State::Active;
    if (delegate_) {
        delegate_->applicationDidBecomeActive(*this);
    }
    post(kDidBecomeActiveNotification);
}

void Application::resignActive() {
    if (state_ != State::Active) {
        return;
    }
    state_ = State::Inactive;
    if (delegate_) {
        delegate_->applicationWillResignActive(*this);
    }
    post(kWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == State::Background) {
        return;
    }
    resignActive();
    state_ = State::Background;
    if (delegate_) {
        delegate_->applicationDidEnterBackground(*this);
    }
    post(kDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != State::Background) {
        return;
    }
    state_ = State::Inactive;
    if (delegate_) {
        delegate_->applicationWillEnterForeground(*this);
    }
    post(kWillEnterForegroundNotification);
    becomeActive();
}

void Application::terminate() {
    resignActive();
    if (delegate_) {
        delegate_->applicationWillTerminate(*this);
    }
    post(kWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
    if (delegate_) {
        delegate_->applicationDidReceiveMemoryWarning(*this);
    }
}

Window* Application::keyWindow() const {
    for (const auto& weak : windows_) {
        if (auto window = weak.lock(); window && window.get() == keyWindow_) {
            return keyWindow_;
        }
    }
    return nullptr;
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> result;
    for (const auto& weak : windows_) {
        if (auto window = weak.lock()) {
            result.push_back(window.get());
        }
    }
    return result;
}

void Application::registerWindow(const std::shared_ptr<Window>& window) {
    std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    windows_.push_back(window);
}

void Application::setKeyWindow(Window* window) { keyWindow_ = window; }

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    return !scheme.empty() && openableSchemes_.count(scheme) > 0;
}

bool Application::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    if (!canOpenURL(url)) {
        tellOutsideOpening("(nothing outside the application opens " + url + ")");
        return false;
    }
    openedOutside(handlerOf(schemeOf(url)) + ", " + url);
    return true;
}

void Application::openedOutside(const std::string& what) {
    tellOutsideOpening("(opened outside the application: " + what + ")");
}

void Application::tellOutsideOpening(const std::string& line) const {
    if (outsideOpeningObserver_) {
        outsideOpeningObserver_(line);
    }
}

bool Application::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    openedURLReading_.clear();
    if (!delegate_) {
        return false;
    }
    return delegate_->applicationOpenURL(*this, url, sourceApplication, fnd::Value());
}

void Application::setStatusBarStyle(StatusBarStyle style, bool) { statusBarStyle_ = style; }

void Application::setStatusBarHidden(bool hidden, bool) { statusBarHidden_ = hidden; }

void Application::registerForRemoteNotificationTypes(unsigned types) {
    remoteTypes_ = types;
    fnd::Timer::schedule(0, false, [this](fnd::Timer&) {
        std::vector<std::uint8_t> token(32);
        for (std::size_t i = 0; i < token.size(); ++i) {
            token[i] = static_cast<std::uint8_t>(i);
        }
        if (delegate_) {
            delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
        }
    });
}

void Application::receiveRemoteNotification(const fnd::Value& userInfo) {
    if (delegate_) {
        delegate_->applicationDidReceiveRemoteNotification(*this, userInfo);
    }
}

void Application::scheduleLocalNotification(const LocalNotification& notification) {
    if (!notification.fireDate()) {
        return;
    }
    double delay = *notification.fireDate() - fnd::Clock::now();
    Scheduled entry{notification, nullptr};
    entry.timer = fnd::Timer::schedule(delay < 0 ? 0 : delay, false, [this](fnd::Timer& fired) {
        auto at = std::find_if(scheduled_.begin(), scheduled_.end(),
                               [&](const Scheduled& s) { return s.timer.get() == &fired; });
        if (at == scheduled_.end()) {
            return;
        }
        LocalNotification due = at->notification;
        scheduled_.erase(at);
        deliver(due);
    });
    scheduled_.push_back(std::move(entry));
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
    std::vector<LocalNotification> result;
    for (const auto& s : scheduled_) {
        result.push_back(s.notification);
    }
    return result;
}

void Application::cancelLocalNotification(const LocalNotification& notification) {
    auto at = std::find_if(scheduled_.begin(), scheduled_.end(),
                           [&](const Scheduled& s) { return s.notification == notification; });
    if (at != scheduled_.end()) {
        at->timer->invalidate();
        scheduled_.erase(at);
    }
}

void Application::cancelAllLocalNotifications() {
    for (auto& s : scheduled_) {
        s.timer->invalidate();
    }
    scheduled_.clear();
}

void Application::presentLocalNotificationNow(const LocalNotification& notification) { deliver(notification); }

void Application::deliver(const LocalNotification& notification) {
    delivered_.push_back(notification);
    if (state_ == State::Active) {
        if (delegate_) {
            delegate_->applicationDidReceiveLocalNotification(*this, notification);
        }
    } else if (notification.applicationIconBadgeNumber() != 0) {
        badge_ = notification.applicationIconBadgeNumber();
    }
}

void Application::pushPopup(PopupPtr popup) {
    if (popup) {
        popups_.push_back(std::move(popup));
    }
}

void Application::removePopup(const Popup& popup) {
    std::erase_if(popups_, [&](const PopupPtr& p) { return p.get() == &popup; });
}

}  // namespace ui
