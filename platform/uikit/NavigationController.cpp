#include "NavigationController.h"

#include "Device.h"
#include "NavigationBar.h"
#include "NavigationControllerDelegate.h"
#include "Screen.h"
#include "ScrollView.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "TabBar.h"
#include "TabBarController.h"
#include "Toolbar.h"

#include <algorithm>
#include <stdexcept>

namespace ui {

namespace {

constexpr double kStatusBarHeight = 20;

}  // namespace

NavigationController::NavigationController() : bar_(std::make_shared<NavigationBar>()), toolbar_(std::make_shared<Toolbar>()) {
    toolbar_->setHidden(true);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController)
    : NavigationController() {
    if (rootViewController) {
        adopt(rootViewController);
        stack_.push_back(std::move(rootViewController));
        refreshBar();
    }
}

NavigationController::~NavigationController() = default;

NavigationBar& NavigationController::navigationBar() { return *bar_; }

TabBarItemPtr NavigationController::tabBarItemShared() {
    if (!hasOwnTabBarItem() && !stack_.empty()) {
        return stack_.front()->tabBarItemShared();
    }
    return ViewController::tabBarItemShared();
}

Toolbar& NavigationController::toolbar() { return *toolbar_; }

ScreenEdgePanGestureRecognizer* NavigationController::interactivePopGestureRecognizer() {
    if (Device::currentDevice().systemVersionNumber() < 7.0) {
        return nullptr;
    }
    if (!popRecognizer_) {
        popRecognizer_ = std::make_shared<ScreenEdgePanGestureRecognizer>();
        popRecognizer_->setEdges(RectEdge::Left);
        if (isViewLoaded()) {
            view()->addGestureRecognizer(popRecognizer_);
        }
    }
    return popRecognizer_.get();
}

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* presented = presentedViewController()) {
        return presented;
    }
    return topViewController();
}

void NavigationController::loadView() {
    auto container = std::make_shared<View>(Screen::mainScreen().bounds());
    container->addSubview(bar_);
    container->addSubview(toolbar_);
    setView(container);
    if (popRecognizer_) {
        container->addGestureRecognizer(popRecognizer_);
    }
    if (ViewController* top = topViewController()) {
        container->insertSubview(top->view(), 0);
    }
    layoutContent();
}

void NavigationController::viewWillLayoutSubviews() { layoutContent(); }

void NavigationController::layoutContent() {
    if (!isViewLoaded()) {
        return;
    }
    const ViewPtr& container = view();
    Rect b = container->bounds();
    double topInWindow = container->convertPointToView({0, 0}, nullptr).y;
    double statusInset = topInWindow < kStatusBarHeight ? kStatusBarHeight - std::max(0.0, topInWindow) : 0;
    bar_->setFrame({0, statusInset, b.width(), NavigationBar::kHeight});
    bar_->setHidden(barHidden_);
    toolbar_->setFrame({0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight});
    toolbar_->setHidden(toolbarHidden_);
    ViewController* top = topViewController();
    if (top == nullptr) {
        return;
    }
    bool modern = Device::currentDevice().systemVersionNumber() >= 7.0;
    bool underTop = modern && (top->edgesForExtendedLayout() & RectEdge::Top) &&
                    (bar_->isTranslucent() || top->extendedLayoutIncludesOpaqueBars());
    double y = barHidden_ ? statusInset : statusInset + NavigationBar::kHeight;
    if (underTop || (barHidden_ && modern)) {
        y = 0;
    }
    double bottom = b.height();
    bool underBottom = modern && (top->edgesForExtendedLayout() & RectEdge::Bottom) &&
                       (toolbar_->isTranslucent() || top->extendedLayoutIncludesOpaqueBars());
    if (!toolbarHidden_ && !underBottom) {
        bottom -= Toolbar::kHeight;
    }
    bool underTabBar = modern && (top->edgesForExtendedLayout() & RectEdge::Bottom);
    if (TabBarController* tabs = tabBarController(); tabs != nullptr && !underTabBar && tabs->isViewLoaded() &&
                                                      !tabs->tabBar().isHidden()) {
        double barTop = tabs->tabBar().convertPointToView({0, 0}, container.get()).y;
        bottom = std::min(bottom, barTop);
    }
    const ViewPtr& topView = top->view();
    if (topView->superview() != container.get()) {
        container->insertSubview(topView, 0);
    }
    topView->setFrame({0, y, b.width(), bottom - y});
    adjustScrollViewInsets(*top, y == 0 && underTop ? (barHidden_ ? statusInset : statusInset + NavigationBar::kHeight) : 0,
                           bottom);
}

// A screen laid out under the bars keeps its scrolling content clear of them: the insets of its
// scroll view (its view, or the view's first subview) grow by the bars' share, beside what the screen
// set itself.
void NavigationController::adjustScrollViewInsets(ViewController& top, double topInset, double contentBottom) {
    if (!top.automaticallyAdjustsScrollViewInsets() || Device::currentDevice().systemVersionNumber() < 7.0) {
        return;
    }
    const ViewPtr& topView = top.view();
    auto* scroll = dynamic_cast<ScrollView*>(topView.get());
    if (scroll == nullptr && !topView->subviews().empty()) {
        scroll = dynamic_cast<ScrollView*>(topView->subviews().front().get());
    }
    if (scroll == nullptr) {
        return;
    }
    double bottomInset = 0;
    if (TabBarController* tabs = tabBarController(); tabs != nullptr && tabs->isViewLoaded() && !tabs->tabBar().isHidden()) {
        double barTop = tabs->tabBar().convertPointToView({0, 0}, view().get()).y;
        bottomInset = std::max(0.0, contentBottom - barTop);
    }
    EdgeInsets bars = scroll->barInsets();
    if (bars.top == topInset && bars.bottom == bottomInset) {
        return;
    }
    EdgeInsets insets = scroll->contentInset();
    bool atTop = scroll->contentOffset().y <= -insets.top;
    insets.top += topInset - bars.top;
    insets.bottom += bottomInset - bars.bottom;
    bars.top = topInset;
    bars.bottom = bottomInset;
    scroll->setContentInset(insets);
    scroll->setBarInsets(bars);
    if (atTop) {
        scroll->setContentOffset({scroll->contentOffset().x, -insets.top});
    }
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (ViewController* top = topViewController()) {
        return {top};
    }
    return {};
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
    if (controller->parentViewController() != nullptr || controller->presentingViewController() != nullptr) {
        throw std::invalid_argument("cannot push " + controller->className() + ": it is already shown elsewhere");
    }
    controller->willMoveToParentViewController(this);
    adoptChild(controller);
}

void NavigationController::release(const std::shared_ptr<ViewController>& controller) {
    controller->willMoveToParentViewController(nullptr);
    if (controller->isViewLoaded() && controller->view()->superview() != nullptr &&
        controller->view()->superview() == (isViewLoaded() ? view().get() : nullptr)) {
        controller->view()->removeFromSuperview();
    }
    releaseChild(*controller);
    controller->didMoveToParentViewController(nullptr);
}

void NavigationController::refreshBar() {
    std::vector<NavigationItemPtr> items;
    for (const auto& controller : stack_) {
        items.push_back(controller->navigationItemShared());
    }
    bar_->setItems(std::move(items));
}

void NavigationController::tellTabBarController() {
    if (TabBarController* tabs = tabBarController()) {
        tabs->layoutContent();
    }
}

// Swaps the shown screen from `old` to `incoming` (either may be null) with their appearance calls.
void NavigationController::show(ViewController* old, ViewController* incoming, bool animated) {
    bool visible = isVisible() || appearanceState() == AppearanceState::Appearing;
    if (incoming != nullptr && delegate_ != nullptr) {
        delegate_->navigationControllerWillShowViewController(*this, *incoming, animated);
    }
    if (visible && old != nullptr && old != incoming) {
        old->beginAppearanceTransition(false, animated);
    }
    // The incoming view takes its place (frame and insets) before it hears that it will appear, and
    // its place follows what that call changed.
    if (isViewLoaded()) {
        if (old != nullptr && old != incoming && old->isViewLoaded() && old->view()->superview() == view().get()) {
            old->view()->removeFromSuperview();
        }
        layoutContent();
    }
    if (visible && incoming != nullptr && old != incoming) {
        incoming->beginAppearanceTransition(true, animated);
        layoutContent();
    }
    tellTabBarController();
    if (visible && old != nullptr && old != incoming) {
        old->endAppearanceTransition();
    }
    if (visible && incoming != nullptr && old != incoming) {
        incoming->endAppearanceTransition();
    }
    if (incoming != nullptr && delegate_ != nullptr) {
        delegate_->navigationControllerDidShowViewController(*this, *incoming, animated);
    }
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) {
        return;
    }
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
        throw std::invalid_argument("cannot push " + controller->className() + " twice");
    }
    adopt(controller);
    ViewController* old = topViewController();
    stack_.push_back(controller);
    controller->movingToParent_ = true;
    controller->view();
    refreshBar();
    show(old, controller.get(), animated);
    controller->movingToParent_ = false;
    controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1) {
        return nullptr;
    }
    std::shared_ptr<ViewController> popped = stack_.back();
    stack_.pop_back();
    popped->movingFromParent_ = true;
    refreshBar();
    show(popped.get(), topViewController(), animated);
    popped->movingFromParent_ = false;
    release(popped);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController& controller,
                                                                                    bool animated) {
    auto at = std::find_if(stack_.begin(), stack_.end(), [&](const auto& c) { return c.get() == &controller; });
    if (at == stack_.end() || at + 1 == stack_.end()) {
        return {};
    }
    std::vector<std::shared_ptr<ViewController>> popped(at + 1, stack_.end());
    stack_.erase(at + 1, stack_.end());
    refreshBar();
    ViewController* old = popped.back().get();
    old->movingFromParent_ = true;
    show(old, topViewController(), animated);
    old->movingFromParent_ = false;
    for (auto& c : popped) {
        release(c);
    }
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) {
        return {};
    }
    return popToViewController(*stack_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    ViewController* old = topViewController();
    std::shared_ptr<ViewController> keepOld = old ? old->shared() : nullptr;
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto& c : stack_) {
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            leaving.push_back(c);
        }
    }
    for (auto& c : controllers) {
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) {
            adopt(c);
        }
    }
    stack_ = std::move(controllers);
    refreshBar();
    show(old, topViewController(), animated);
    for (auto& c : leaving) {
        release(c);
    }
    for (auto& c : stack_) {
        c->didMoveToParentViewController(this);
    }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    layoutContent();
}

}  // namespace ui
