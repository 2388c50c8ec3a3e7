#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fnd {
class Value;
}

namespace ui {

class Application;
class LocalNotification;

// The application's life-cycle callbacks (the phone's UIApplicationDelegate); every method is
// optional. Methods that share the first keyword carry the later keywords in their names.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The launch options hold "UIApplicationLaunchOptionsRemoteNotificationKey" (the payload) when a
    // push started the application, "UIApplicationLaunchOptionsURLKey" for an opened address.
    virtual bool applicationDidFinishLaunchingWithOptions(Application& application, const fnd::Value& launchOptions) {
        (void)application, (void)launchOptions;
        return true;
    }
    virtual void applicationDidBecomeActive(Application& application) { (void)application; }
    virtual void applicationWillResignActive(Application& application) { (void)application; }
    virtual void applicationDidEnterBackground(Application& application) { (void)application; }
    virtual void applicationWillEnterForeground(Application& application) { (void)application; }
    virtual void applicationWillTerminate(Application& application) { (void)application; }
    virtual void applicationDidReceiveMemoryWarning(Application& application) { (void)application; }

    // Another application opened an address of one of this application's schemes.
    virtual bool applicationOpenURL(Application& application, const std::string& url,
                                                               const std::string& sourceApplication,
                                                               const fnd::Value& annotation) {
        (void)application, (void)url, (void)sourceApplication, (void)annotation;
        return false;
    }
    virtual bool applicationHandleOpenURL(Application& application, const std::string& url) {
        (void)application, (void)url;
        return false;
    }

    virtual void applicationDidReceiveLocalNotification(Application& application, const LocalNotification& notification) {
        (void)application, (void)notification;
    }
    virtual void applicationDidReceiveRemoteNotification(Application& application, const fnd::Value& userInfo) {
        (void)application, (void)userInfo;
    }
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& application,
                                                                            const std::vector<std::uint8_t>& token) {
        (void)application, (void)token;
    }
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application& application,
                                                                            const std::string& error) {
        (void)application, (void)error;
    }
};

}  // namespace ui
