#pragma once

#include "HttpUtilDelegate.h"
#include "ImageView.h"
#include "NavigationBar.h"
#include "PercentDrivenInteractiveTransition.h"
#include "TabBarController.h"
#include "ViewControllerTransitioningDelegate.h"
#include "ZentravoViewControllerDelegate.h"
#include "TaskGroup.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Application;
class Image;
class NavigationController;
class PanGestureRecognizer;
}  // namespace ui

class Capi;
class HttpUtil;
class ModalAnimation;

// The root of the window for the whole process. Its view first shows the launch image and, when an
// earlier start downloaded one, the splash advertisement for four seconds, while it asks the own
// service for the next advertisement ("welcome.image"). Then it builds the four tabs (连接, 探索, 获取,
// 我的) and lays the points bar over the top of every tab: the balance, the exchange button and the
// share button, which present their screens with the sliding modal transition (dismissed also by a
// pan from the left screen edge). It carries the application delegate's work on activation
// (connectivity re-check, points registration or refresh) and on resigning (saving the login
// states).
//
// Notifications heard for the life of the controller: "refreashPoints" (redraw the balance),
// "showrootnavbar" and "hiddenrootnavbar" (show or hide the points bar, unless the review flag is
// set). Main thread only.
class MainViewController : public ui::TabBarController,
                           public ui::ViewControllerTransitioningDelegate,
                           public ZentravoViewControllerDelegate,
                           private HttpUtilDelegate {
public:
    // Tags.
    static constexpr int kRootViewTag = 8001;
    static constexpr int kPointsBarTag = 666;
    static constexpr int kPointsLabelTag = 777;
    static constexpr int kPersonalCentreTabTag = 4;

    static constexpr double kSplashSeconds = 4;
    static constexpr int kWelcomeTimeout = 30;
    static constexpr int kTrackTimeout = 30;
    static constexpr const char* kWelcomeOperation = "welcome.image";
    static constexpr int kWelcomeOffered = 190;
    // Registration retries of an activation on an unregistered device.
    static constexpr int kRegistrationRetries = 3;

    MainViewController();
    ~MainViewController() override;
    std::string className() const override { return "MainViewController"; }

    void viewDidLoad() override;

    // The application delegate's hand-overs.
    void applicationDidBecomeActive(ui::Application& application);
    // Called when the application resigns active: saves the hotspot login state and, while roaming
    // is enabled, the roaming state.
    void applicationWillTerminate(ui::Application& application);

    // Selects tab `tab` − 1 (tabs counted from 1).
    void GoToTabitem(int tab) override;
    // The points request of an activation: a balance query for the bound phone, else a device
    // registration; nothing without an identifier.
    void registerCuid(const std::optional<std::string>& identifier);

    // Points bar.
    const std::shared_ptr<ui::NavigationBar>& navBar() const { return navBar_; }
    void share();
    void duihuan();
    void RefreashCredits();
    void showNavBar();
    void hiddenNavBar();
    void tabBarDidSelectItem(ui::TabBar& tabBar, ui::TabBarItem& item) override;

    // Splash advertisement.
    const std::optional<std::string>& welcomeimageUrl() const { return welcomeimageUrl_; }
    void setWelcomeimageUrl(std::optional<std::string> url) { welcomeimageUrl_ = std::move(url); }
    const std::shared_ptr<ui::ImageView>& bgImageView() const { return bgImageView_; }
    const std::shared_ptr<ui::ImageView>& adImageView() const { return adImageView_; }
    void getWelcomeAd();
    void setWelcomeImage(std::shared_ptr<ui::Image> image);
    void removeAd();
    void tracksm_imp();
    void trackum_imp();
    // Whether the tabs have been built (the splash phase is over).
    bool hasTabs() const { return modalAnimationController_ != nullptr; }
    // Advertisement downloads whose threads have not ended yet.
    int pendingDownloads() const { return downloads_.pending(); }

    // Modal transition.
    const std::shared_ptr<ui::PercentDrivenInteractiveTransition>& interactivePopTransition() const {
        return interactivePopTransition_;
    }
    void handlePopRecognizer(ui::PanGestureRecognizer& recognizer);
    std::shared_ptr<ui::AnimatedTransitioning> animationControllerForPresentedController(ui::ViewController& presented,
                                                                                         ui::ViewController& presenting,
                                                                                         ui::ViewController& source) override;
    std::shared_ptr<ui::AnimatedTransitioning> animationControllerForDismissedController(ui::ViewController& dismissed) override;
    std::shared_ptr<ui::InteractiveTransitioning> interactionControllerForPresentation(ui::AnimatedTransitioning& animator) override;
    std::shared_ptr<ui::InteractiveTransitioning> interactionControllerForDismissal(ui::AnimatedTransitioning& animator) override;

private:
    // Builds the four tabs and the points bar, once.
    void setTabbarViewController();
    void buildPointsBar();
    void showSplash();
    // Presents `navigation` modally with the sliding transition (from system version 7), the
    // left-edge pan added to `panView`.
    void presentWithTransition(const std::shared_ptr<ui::NavigationController>& navigation, ui::View& panView);
    void trackImpression(const std::string& type, const std::string& action);
    // Downloads the advertisement image of `welcomeimageUrl` as a task of `downloads_` for the
    // next start and stores it with the page link.
    void downloadImage(const std::optional<std::string>& pageLink);

    void httputilDidFinishLoading(HttpUtil& util) override;

    std::unique_ptr<Capi> welcome_capi_;
    std::shared_ptr<HttpUtil> welcomeUtil_;
    std::shared_ptr<ui::ImageView> bgImageView_;
    std::shared_ptr<ui::ImageView> adImageView_;
    std::shared_ptr<ModalAnimation> modalAnimationController_;
    std::optional<std::string> welcomeimageUrl_;
    std::shared_ptr<ui::NavigationBar> navBar_;
    std::shared_ptr<ui::PercentDrivenInteractiveTransition> interactivePopTransition_;
    fnd::TaskGroup downloads_;
};
