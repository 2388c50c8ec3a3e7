#include "ProgressHUD.h"

#include "ProgressHUDDelegate.h"

#include "Timer.h"

namespace ui {

ProgressHUD::ProgressHUD(const View& view) : View(view.bounds()) {
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setOpaque(false);
    setHidden(true);
}

ProgressHUD::~ProgressHUD() {
    if (timer_) {
        timer_->invalidate();
    }
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(View& view, bool animated) {
    auto hud = std::make_shared<ProgressHUD>(view);
    hud->setRemoveFromSuperViewOnHide(true);
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::HUDForView(View& view) {
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto* hud = dynamic_cast<ProgressHUD*>(it->get())) {
            return hud;
        }
    }
    return nullptr;
}

bool ProgressHUD::hideHUDForView(View& view, bool animated) {
    ProgressHUD* hud = HUDForView(view);
    if (hud == nullptr) {
        return false;
    }
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

void ProgressHUD::show(bool) {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (View* parent = superview()) {
        setFrame(parent->bounds());
    }
    showing_ = true;
    setHidden(false);
    setAlpha(1);
}

void ProgressHUD::hide(bool animated) {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    showing_ = false;
    setHidden(true);
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = fnd::Timer::schedule(animated ? kAnimationDuration : 0, false, [weak](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) {
            self->timer_.reset();
            self->finishHiding();
        }
    });
}

void ProgressHUD::hide(bool animated, double afterDelay) {
    if (timer_) {
        timer_->invalidate();
    }
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = fnd::Timer::schedule(afterDelay, false, [weak, animated](fnd::Timer&) {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) {
            self->timer_.reset();
            self->hide(animated);
        }
    });
}

void ProgressHUD::finishHiding() {
    auto keep = weak_from_this().lock();
    if (removeOnHide_ && superview() != nullptr) {
        removeFromSuperview();
    }
    if (delegate_) {
        delegate_->hudWasHidden(*this);
    }
}

void ProgressHUD::performTap() {
    if (!cancellable_ || !showing_) {
        return;
    }
    auto keep = weak_from_this().lock();
    hide(true);
    if (delegate_) {
        delegate_->hudDidCancel(*this);
    }
}

}  // namespace ui
