#pragma once

#include "ApplicationDelegate.h"
#include "UserGuideViewControllerDelegate.h"
#include "Value.h"
#include "Window.h"

#include <cstdint>
#include <memory>
#include <string>

class MainViewController;
class ShareResultHandler;

namespace net {
class InterfaceStep;
}

// The application delegate: the launch sequence (process-wide flags from the user defaults, the
// bound phone, the bar appearance, the first-run guide or the root tab controller, a points exchange
// an earlier process left recorded (PointsExchangeOutcome::resume), the icon badge,
// remote notifications, the crash log handler), activation and resigning handed to the root tab
// controller, and the ways other applications and services reach back into this one: opened URLs
// (payment results first, then the social kits in turn), remote notifications (the pushed-message
// screen) and share results. One window and one root tab controller for the whole process, made
// with the delegate. The launch, up to the end of the first activation, is one step of the network
// interface lookups (net::InterfaceStep): its screens and managers share one reading. While the
// delegate lives, a file of the platform's stores set aside as unreadable
// (fnd::UnreadableFile::announce, on any thread) is told of as the application's own stores do
// (UnreadableFileAlert), and so, once for each file, is a store's file that could not be read for
// now and still cannot when the store would write it (fnd::UnreadableFile::announceNotWritten, on
// any thread). Main thread only, but for those two.
class ZentravoAppDelegate : public ui::ApplicationDelegate, public UserGuideViewControllerDelegate {
public:
    ZentravoAppDelegate();
    ~ZentravoAppDelegate() override;
    ZentravoAppDelegate(const ZentravoAppDelegate&) = delete;
    ZentravoAppDelegate& operator=(const ZentravoAppDelegate&) = delete;

    const ui::WindowPtr& window() const { return window_; }
    const std::shared_ptr<MainViewController>& mainViewController() const { return mainViewController_; }

    bool applicationDidFinishLaunchingWithOptions(ui::Application& application, const fnd::Value& launchOptions) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillResignActive(ui::Application& application) override;

    // The guide is done: the root tab controller becomes the window's root.
    void beginSetRootViewController(UserGuideViewController& guide) override;

    // Opened URLs: the payment result handling, then the kits in turn; true when a kit took it. Each
    // takes only the answer of its own application (the opener) to a request it awaits.
    bool applicationOpenURL(ui::Application& application, const std::string& url, const std::string& sourceApplication,
                            const fnd::Value& annotation) override;
    bool applicationHandleOpenURL(ui::Application& application, const std::string& url) override;

    // A push while running: dropped while the root tab controller presents a screen.
    void applicationDidReceiveRemoteNotification(ui::Application& application, const fnd::Value& userInfo) override;

    // The share results: the share screen's WeChat texts, the kits' responses and "shareSuccess";
    // made at launch.
    ShareResultHandler* shareResults() const { return shareResults_.get(); }

private:
    // The bar look of the whole application, by system version.
    void applyBarAppearance(ui::Application& application) const;
    // Shows the pushed-message screen for a payload with a message; ignores one without.
    void showPushedMessage(const fnd::Value& payload);
    bool handleOpenURL(const std::string& url, const std::string& sourceApplication);

    ui::WindowPtr window_;
    std::shared_ptr<MainViewController> mainViewController_;
    std::unique_ptr<ShareResultHandler> shareResults_;
    // Open from the start of the launch to the end of the first activation.
    std::unique_ptr<net::InterfaceStep> launchStep_;
    // The files told of as not written; shared with the observation, which any thread may be in.
    struct ToldFiles;

    std::shared_ptr<ToldFiles> toldNotWritten_;
    // The observations of the stores' files set aside and not written.
    std::uint64_t setAsideObservation_ = 0;
    std::uint64_t notWrittenObservation_ = 0;
};
