#pragma once

#include "BarButtonItem.h"
#include "NavigationItem.h"
#include "RectEdge.h"
#include "TabBarItem.h"
#include "View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;
class TabBarController;
class ViewControllerTransitioningDelegate;
class Presentation;
class TransitionContext;
class InteractiveTransitioning;

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, Custom, OverFullScreen };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// A screen (the phone's UIViewController): it builds its view in code on first use (loadView, then
// viewDidLoad), hears when it appears and disappears, and takes part in navigation, tabs and modal
// presentation.
//
// Ownership: controllers are shared (std::make_shared), like views: a navigation controller owns its
// stack, a tab bar controller its tabs, a presenting controller the one it presents, a window its
// root; parents are plain back pointers. A controller must be owned by a shared_ptr before it is
// pushed, presented or made a child.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    virtual std::string className() const { return "ViewController"; }
    std::shared_ptr<ViewController> shared() { return shared_from_this(); }

    // The view, loaded on first use.
    const ViewPtr& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(ViewPtr view);
    // Builds the view: by default a plain view as large as the screen's application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // Around the layout of the view (see View::layoutIfNeeded).
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // The title also names the navigation item and the tab bar item.
    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title);
    NavigationItem& navigationItem() { return *navigationItem_; }
    const NavigationItemPtr& navigationItemShared() const { return navigationItem_; }
    // The item that stands for this controller in a tab bar, made on first use. A navigation
    // controller without an item of its own uses its root screen's.
    TabBarItem& tabBarItem() { return *tabBarItemShared(); }
    virtual TabBarItemPtr tabBarItemShared();
    void setTabBarItem(TabBarItemPtr item) { tabBarItem_ = std::move(item); }
    bool hasOwnTabBarItem() const { return tabBarItem_ != nullptr; }

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(std::shared_ptr<ViewController> child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    bool isMovingToParentViewController() const { return movingToParent_; }
    bool isMovingFromParentViewController() const { return movingFromParent_; }

    // Modal presentation. The presented controller covers the window. Presenting while something is
    // already presented, or from a controller outside a window, is refused with a warning. The
    // completion runs when the transition has ended (the next run-loop pass for the platform's own
    // transition; after the animator completes for a custom one).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing, the presentation it is
    // part of.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // What this controller or one of its ancestors presents.
    ViewController* presentedViewController() const;
    ViewController* presentingViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
    ViewControllerTransitioningDelegate* transitioningDelegate() const { return transitioningDelegate_; }
    void setTransitioningDelegate(ViewControllerTransitioningDelegate* delegate) { transitioningDelegate_ = delegate; }

    // Layout requests, read by the containers.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBar_ = hides; }
    // RectEdge bits under which the view extends (system version 7 and later); All by default.
    unsigned edgesForExtendedLayout() const { return extendedEdges_; }
    void setEdgesForExtendedLayout(unsigned edges) { extendedEdges_ = edges; }
    bool extendedLayoutIncludesOpaqueBars() const { return includesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool value) { includesOpaqueBars_ = value; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool value) { adjustsInsets_ = value; }
    bool wantsFullScreenLayout() const { return wantsFullScreen_; }
    void setWantsFullScreenLayout(bool value) { wantsFullScreen_ = value; }

    // Editing and the Edit/Done item that toggles it.
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    BarButtonItemPtr editButtonItem();

    // Orientation: portrait only unless a screen says otherwise.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
        return orientation == InterfaceOrientation::Portrait;
    }
    virtual bool shouldAutorotate() { return false; }

    // Appearance: containers and presentations call these; the calls reach the visible children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    AppearanceState appearanceState() const { return appearance_; }
    // True while the view is shown (appeared and not yet disappearing).
    bool isVisible() const { return appearance_ == AppearanceState::Appeared; }

protected:
    // The children that take part in this controller's appearance (all children by default).
    virtual std::vector<ViewController*> appearanceChildren() const;
    // The containers adopt and release children without the public containment calls.
    void adoptChild(const std::shared_ptr<ViewController>& child);
    void releaseChild(const ViewController& child);

private:
    friend class Presentation;
    friend class NavigationController;

    ViewPtr view_;
    std::string title_;
    NavigationItemPtr navigationItem_;
    TabBarItemPtr tabBarItem_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<View> presentationContainer_;
    std::shared_ptr<TransitionContext> transition_;
    std::shared_ptr<InteractiveTransitioning> interaction_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ViewControllerTransitioningDelegate* transitioningDelegate_ = nullptr;
    bool hidesBottomBar_ = false;
    unsigned extendedEdges_ = RectEdge::All;
    bool includesOpaqueBars_ = false;
    bool adjustsInsets_ = true;
    bool wantsFullScreen_ = false;
    bool editing_ = false;
    BarButtonItemPtr editButtonItem_;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearingAnimated_ = false;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace ui
