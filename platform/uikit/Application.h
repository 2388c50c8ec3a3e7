#pragma once

#include "LocalNotification.h"
#include "Popup.h"
#include "WebPageLoad.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fnd {
class Timer;
class Value;
}

namespace ui {

class ApplicationDelegate;
class Window;

// The running application (the phone's UIApplication): its life cycle, windows, opened addresses,
// icon badge, status bar, notifications and the alerts and sheets shown on top. One shared instance;
// everything runs on the main thread.
//
// Life cycle: launch() calls applicationDidFinishLaunchingWithOptions and then becomes active;
// resignActive(), enterBackground(), enterForeground() and terminate() move it on, calling the
// delegate and posting the phone's notifications ("UIApplicationDidBecomeActiveNotification", ...) on
// the default notification center.
class Application {
public:
    enum class State { Active, Inactive, Background };
    enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque, LightContent };
    // Kinds of remote notification (bits).
    enum RemoteNotificationType : unsigned { None = 0, Badge = 1u << 0, Sound = 1u << 1, Alert = 1u << 2 };

    static constexpr const char* kDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
    static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";
    static constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    static constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

    static Application& sharedApplication();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Forgets windows, popups, notifications, recorded addresses and the delegate and goes back to
    // the state before launch (tests start each case from here).
    void reset();

    // The delegate is not owned.
    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    State applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }

    void launch(const fnd::Value& launchOptions);
    void launch();
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    void receiveMemoryWarning();

    // Windows.
    Window* keyWindow() const;
    std::vector<Window*> windows() const;
    void registerWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(Window* window);

    // Addresses handed to the system. openURL records every address, tells the outside-opening
    // observer and answers whether a handler exists for its scheme (by default "http", "https",
    // "tel", "sms", "mailto", "itms-apps" and "maps"; tests change the set).
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void setOpenableSchemes(std::set<std::string> schemes) { openableSchemes_ = std::move(schemes); }
    const std::set<std::string>& openableSchemes() const { return openableSchemes_; }
    // What the application asks the system to open outside itself, as it happens: every address
    // given to openURL, and the screens of other applications that take over (offer walls,
    // another application's hand-off), whose stand-ins call openedOutside() with what a person
    // would name them by. The observer hears one line per opening ("(opened outside the
    // application: the telephone, tel:10000)"); the shell prints it. The observer is not owned
    // and outlives reset(): whoever sets it clears it. Main thread.
    using OutsideOpeningObserver = std::function<void(const std::string& line)>;
    void setOutsideOpeningObserver(OutsideOpeningObserver observer) { outsideOpeningObserver_ = std::move(observer); }
    void openedOutside(const std::string& what);
    // Another application opens `url` in this one: the delegate's open-URL call. `sourceApplication`
    // is the opener's identifier, empty when it is unknown.
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication = {});
    // The delegate may act on an address it answers NO for. A kit that reads the address being
    // opened as the answer it awaits says so while handleOpenURL runs, naming what it read as a
    // person would; openedURLReading() gives that for the address opened last, empty when nothing
    // read it.
    void openedURLRead(std::string what) { openedURLReading_ = std::move(what); }
    const std::string& openedURLReading() const { return openedURLReading_; }

    // The number on the icon, the status bar and the network activity spinner.
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int number) { badge_ = number; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool visible) { networkActivity_ = visible; }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);

    // Remote notifications: registering records the kinds and, on the next run-loop pass, gives the
    // delegate a device token; receiveRemoteNotification() plays a push arriving while running.
    void registerForRemoteNotificationTypes(unsigned types);
    unsigned enabledRemoteNotificationTypes() const { return remoteTypes_; }
    void receiveRemoteNotification(const fnd::Value& userInfo);

    // Local notifications fire at their date on the main run loop's clock. A fired one leaves the
    // scheduled list, joins deliveredLocalNotifications() and, while the application is active, goes
    // to the delegate; while inactive its badge number (when non-zero) goes on the icon.
    void scheduleLocalNotification(const LocalNotification& notification);
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    void presentLocalNotificationNow(const LocalNotification& notification);
    const std::vector<LocalNotification>& deliveredLocalNotifications() const { return delivered_; }

    // Work the screen on display does not wait for: `fn` runs on a later pass of the main loop
    // once the screen has next been drawn (Driver::settle, after which the shell prints it, and
    // every step of Driver::advance), unless `owner` is gone by then.
    void performAfterScreenUpdate(std::weak_ptr<const void> owner, std::function<void()> fn);
    // The screen has been drawn: the calls waiting for it go to the main loop.
    void screenDrawn();

    // Fetches the http and https pages of every web view; none by default (pages then wait for
    // WebView::finishLoading). The shell installs one on fnd's URL loading.
    const WebPageLoad::Loader& webPageLoader() const { return webPageLoader_; }
    void setWebPageLoader(WebPageLoad::Loader loader) { webPageLoader_ = std::move(loader); }

    // Alerts and action sheets on screen, the top one last.
    const std::vector<PopupPtr>& popups() const { return popups_; }
    Popup* topPopup() const { return popups_.empty() ? nullptr : popups_.back().get(); }
    void pushPopup(PopupPtr popup);
    void removePopup(const Popup& popup);

private:
    Application();
    struct Scheduled {
        LocalNotification notification;
        std::shared_ptr<fnd::Timer> timer;
    };
    void deliver(const LocalNotification& notification);
    void tellOutsideOpening(const std::string& line) const;
    void post(const char* name);

    ApplicationDelegate* delegate_ = nullptr;
    State state_ = State::Inactive;
    bool launched_ = false;
    std::vector<std::weak_ptr<Window>> windows_;
    Window* keyWindow_ = nullptr;
    std::vector<std::string> openedURLs_;
    std::string openedURLReading_;
    std::set<std::string> openableSchemes_;
    OutsideOpeningObserver outsideOpeningObserver_;
    int badge_ = 0;
    bool networkActivity_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    unsigned remoteTypes_ = None;
    std::vector<Scheduled> scheduled_;
    std::vector<LocalNotification> delivered_;
    std::vector<PopupPtr> popups_;
    WebPageLoad::Loader webPageLoader_;
    std::vector<std::pair<std::weak_ptr<const void>, std::function<void()>>> afterScreenUpdate_;
};

}  // namespace ui
