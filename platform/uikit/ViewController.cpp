#include "ViewController.h"

#include "NavigationController.h"
#include "Presentation.h"
#include "Screen.h"
#include "SystemTexts.h"
#include "TabBarController.h"

#include <algorithm>

namespace ui {

ViewController::ViewController() : navigationItem_(std::make_shared<NavigationItem>()) {}

ViewController::~ViewController() {
    if (view_ && view_->controller_ == this) {
        view_->controller_ = nullptr;
    }
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
    if (presented_ && presented_->presenting_ == this) {
        presented_->presenting_ = nullptr;
    }
}

const ViewPtr& ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) {
            setView(std::make_shared<View>(Screen::mainScreen().applicationFrame()));
        }
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr view) {
    if (view_ && view_->controller_ == this) {
        view_->controller_ = nullptr;
    }
    view_ = std::move(view);
    if (view_) {
        view_->controller_ = this;
    }
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::mainScreen().applicationFrame())); }

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    navigationItem_->setTitle(title_);
    tabBarItem().setTitle(title_);
}

TabBarItemPtr ViewController::tabBarItemShared() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<TabBarItem>();
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p != nullptr; p = p->parent_) {
        if (auto* nav = dynamic_cast<NavigationController*>(p)) {
            return nav;
        }
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p != nullptr; p = p->parent_) {
        if (auto* tabs = dynamic_cast<TabBarController*>(p)) {
            return tabs;
        }
    }
    return nullptr;
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this || child->parent_ == this) {
        return;
    }
    if (child->parent_ != nullptr) {
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(this);
    adoptChild(child);
}

void ViewController::removeFromParentViewController() {
    if (parent_ == nullptr) {
        return;
    }
    auto keep = shared_from_this();
    parent_->releaseChild(*this);
    didMoveToParentViewController(nullptr);
}

void ViewController::adoptChild(const std::shared_ptr<ViewController>& child) {
    if (child->parent_ != nullptr && child->parent_ != this) {
        child->parent_->releaseChild(*child);
    }
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) {
        children_.push_back(child);
    }
    child->parent_ = this;
}

void ViewController::releaseChild(const ViewController& child) {
    std::erase_if(children_, [&](const std::shared_ptr<ViewController>& c) {
        if (c.get() == &child) {
            c->parent_ = nullptr;
            return true;
        }
        return false;
    });
}

ViewController* ViewController::presentedViewController() const {
    for (const ViewController* c = this; c != nullptr; c = c->parent_) {
        if (c->presented_) {
            return c->presented_.get();
        }
    }
    return nullptr;
}

ViewController* ViewController::presentingViewController() const {
    for (const ViewController* c = this; c != nullptr; c = c->parent_) {
        if (c->presenting_ != nullptr) {
            return c->presenting_;
        }
    }
    return nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    Presentation::present(*this, std::move(controller), animated, std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    Presentation::dismiss(*this, animated, std::move(completion));
}

void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    if (editButtonItem_) {
        editButtonItem_->setTitle(editing ? SystemTexts::kDone : SystemTexts::kEdit);
        editButtonItem_->setStyle(editing ? BarButtonItem::Style::Done : BarButtonItem::Style::Bordered);
    }
}

BarButtonItemPtr ViewController::editButtonItem() {
    if (!editButtonItem_) {
        editButtonItem_ = std::make_shared<BarButtonItem>(editing_ ? SystemTexts::kDone : SystemTexts::kEdit,
                                                          editing_ ? BarButtonItem::Style::Done
                                                                   : BarButtonItem::Style::Bordered,
                                                          [this](BarButtonItem&) { setEditing(!editing_, true); });
    }
    return editButtonItem_;
}

std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> result;
    for (const auto& child : children_) {
        result.push_back(child.get());
    }
    return result;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (appearance_ == AppearanceState::Appeared || appearance_ == AppearanceState::Appearing) {
            return;
        }
        view();
        appearance_ = AppearanceState::Appearing;
        appearingAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == AppearanceState::Disappeared || appearance_ == AppearanceState::Disappearing) {
            return;
        }
        appearance_ = AppearanceState::Disappearing;
        appearingAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren()) {
        child->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == AppearanceState::Appearing) {
        appearance_ = AppearanceState::Appeared;
        viewDidAppear(appearingAnimated_);
    } else if (appearance_ == AppearanceState::Disappearing) {
        appearance_ = AppearanceState::Disappeared;
        viewDidDisappear(appearingAnimated_);
    } else {
        return;
    }
    for (ViewController* child : appearanceChildren()) {
        child->endAppearanceTransition();
    }
}

}  // namespace ui
