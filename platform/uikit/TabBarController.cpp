#include "TabBarController.h"

#include "Device.h"
#include "NavigationController.h"
#include "Screen.h"
#include "TabBar.h"
#include "TabBarControllerDelegate.h"

namespace ui {

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) { tabBar_->setDelegate(this); }

TabBarController::~TabBarController() { tabBar_->setDelegate(nullptr); }

TabBar& TabBarController::tabBar() { return *tabBar_; }

ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 && selected_ < static_cast<int>(tabs_.size()) ? tabs_[static_cast<std::size_t>(selected_)].get()
                                                                       : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    ViewController* old = selectedViewController();
    bool visible = isVisible();
    if (visible && old != nullptr) {
        old->beginAppearanceTransition(false, false);
    }
    if (old != nullptr && old->isViewLoaded() && isViewLoaded() && old->view()->superview() == view().get()) {
        old->view()->removeFromSuperview();
    }
    if (visible && old != nullptr) {
        old->endAppearanceTransition();
    }
    for (auto& tab : tabs_) {
        releaseChild(*tab);
    }
    tabs_ = std::move(controllers);
    std::vector<TabBarItemPtr> items;
    for (auto& tab : tabs_) {
        tab->willMoveToParentViewController(this);
        adoptChild(tab);
        tab->didMoveToParentViewController(this);
        items.push_back(tab->tabBarItemShared());
    }
    tabBar_->setItems(std::move(items));
    selected_ = -1;
    if (!tabs_.empty()) {
        setSelectedIndex(0);
    }
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) {
        return;
    }
    ViewController* old = selectedViewController();
    ViewController* incoming = tabs_[static_cast<std::size_t>(index)].get();
    selected_ = index;
    tabBar_->setSelectedItem(tabBar_->items()[static_cast<std::size_t>(index)].get());
    if (old == incoming) {
        return;
    }
    bool visible = isVisible() || appearanceState() == AppearanceState::Appearing;
    if (visible && old != nullptr) {
        old->beginAppearanceTransition(false, false);
    }
    if (visible) {
        incoming->beginAppearanceTransition(true, false);
    }
    if (isViewLoaded() && old != nullptr && old->isViewLoaded() && old->view()->superview() == view().get()) {
        old->view()->removeFromSuperview();
    }
    layoutContent();
    if (visible && old != nullptr) {
        old->endAppearanceTransition();
    }
    if (visible) {
        incoming->endAppearanceTransition();
    }
}

void TabBarController::setSelectedViewController(const ViewController& controller) {
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        if (tabs_[i].get() == &controller) {
            setSelectedIndex(static_cast<int>(i));
            return;
        }
    }
}

bool TabBarController::selectTabByUser(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) {
        return false;
    }
    ViewController& target = *tabs_[static_cast<std::size_t>(index)];
    if (delegate_ != nullptr && !delegate_->tabBarControllerShouldSelectViewController(*this, target)) {
        return false;
    }
    auto keep = shared();
    setSelectedIndex(index);
    TabBarItem& item = *tabBar_->items()[static_cast<std::size_t>(index)];
    if (TabBarDelegate* barDelegate = tabBar_->delegate()) {
        barDelegate->tabBarDidSelectItem(*tabBar_, item);
    }
    if (delegate_ != nullptr) {
        delegate_->tabBarControllerDidSelectViewController(*this, target);
    }
    return true;
}

void TabBarController::loadView() {
    auto container = std::make_shared<View>(Screen::mainScreen().bounds());
    container->addSubview(tabBar_);
    setView(container);
    layoutContent();
}

void TabBarController::viewWillLayoutSubviews() { layoutContent(); }

bool TabBarController::isTabBarHiddenByPushedScreen() const {
    auto* nav = dynamic_cast<NavigationController*>(selectedViewController());
    if (nav == nullptr) {
        return false;
    }
    const auto& stack = nav->viewControllers();
    for (std::size_t i = 1; i < stack.size(); ++i) {
        if (stack[i]->hidesBottomBarWhenPushed()) {
            return true;
        }
    }
    return false;
}

void TabBarController::layoutContent() {
    if (!isViewLoaded()) {
        return;
    }
    const ViewPtr& container = view();
    Rect b = container->bounds();
    bool hidden = isTabBarHiddenByPushedScreen();
    tabBar_->setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
    tabBar_->setHidden(hidden);
    container->bringSubviewToFront(*tabBar_);
    ViewController* selected = selectedViewController();
    if (selected == nullptr) {
        return;
    }
    bool modern = Device::currentDevice().systemVersionNumber() >= 7.0;
    bool underBar = modern && tabBar_->isTranslucent() && (selected->edgesForExtendedLayout() & RectEdge::Bottom);
    double height = hidden || underBar ? b.height() : b.height() - TabBar::kHeight;
    const ViewPtr& selectedView = selected->view();
    if (selectedView->superview() != container.get()) {
        container->insertSubview(selectedView, 0);
    }
    selectedView->setFrame({0, 0, b.width(), height});
    if (auto* nav = dynamic_cast<NavigationController*>(selected)) {
        nav->layoutContent();
    }
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    if (ViewController* selected = selectedViewController()) {
        return {selected};
    }
    return {};
}

}  // namespace ui
