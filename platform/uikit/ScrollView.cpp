#include "ScrollView.h"

#include "ScrollViewDelegate.h"

#include "Timer.h"

#include <algorithm>
#include <cmath>

namespace ui {

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() {
    if (animationTimer_) {
        animationTimer_->invalidate();
    }
}

void ScrollView::setContentOffset(Point offset) {
    Rect b = bounds();
    if (b.origin == offset) {
        return;
    }
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    notify(ScrollEvent::DidScroll);
    if (delegate_) {
        delegate_->scrollViewDidScroll(*this);
    }
}

std::uint64_t ScrollView::addScrollObserver(ScrollObserver observer) {
    std::uint64_t id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void ScrollView::removeScrollObserver(std::uint64_t id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void ScrollView::notify(ScrollEvent event) {
    auto observers = observers_;
    for (auto& [id, observer] : observers) {
        observer(*this, event);
    }
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    setContentOffset(offset);
    if (!animated) {
        return;
    }
    if (animationTimer_) {
        animationTimer_->invalidate();
    }
    std::weak_ptr<View> weak = weak_from_this();
    animationTimer_ = fnd::Timer::schedule(kScrollAnimationDuration, false, [weak](fnd::Timer&) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (self && self->delegate_) {
            self->delegate_->scrollViewDidEndScrollingAnimation(*self);
        }
    });
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    Point minimum = minimumContentOffset();
    Size size = bounds().size;
    return {std::max(minimum.x, contentSize_.width + contentInset_.right - size.width),
            std::max(minimum.y, contentSize_.height + contentInset_.bottom - size.height)};
}

Point ScrollView::clamp(Point offset) const {
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    Rect visible = bounds();
    Point offset = visible.origin;
    if (rect.minX() < visible.minX()) {
        offset.x = rect.minX();
    } else if (rect.maxX() > visible.maxX()) {
        offset.x = rect.maxX() - visible.width();
    }
    if (rect.minY() < visible.minY()) {
        offset.y = rect.minY();
    } else if (rect.maxY() > visible.maxY()) {
        offset.y = rect.maxY() - visible.height();
    }
    setContentOffset(clamp(offset), animated);
}

void ScrollView::drag(Point translation, int steps) {
    if (!scrollEnabled_) {
        return;
    }
    auto keep = weak_from_this().lock();
    steps = std::max(steps, 1);
    dragging_ = true;
    notify(ScrollEvent::WillBeginDragging);
    if (delegate_) {
        delegate_->scrollViewWillBeginDragging(*this);
    }
    Point lo = minimumContentOffset();
    Point hi = maximumContentOffset();
    bool canBounceX = bounces_ && (alwaysBounceHorizontal_ || contentSize_.width > bounds().width());
    bool canBounceY = bounces_ && (alwaysBounceVertical_ || contentSize_.height > bounds().height());
    Point step{translation.x / steps, translation.y / steps};
    for (int i = 0; i < steps; ++i) {
        // Each move goes on from where the content is: a delegate may move it under the finger.
        Point target{contentOffset().x - step.x, contentOffset().y - step.y};
        if (!canBounceX) {
            target.x = std::clamp(target.x, lo.x, hi.x);
        }
        if (!canBounceY) {
            target.y = std::clamp(target.y, lo.y, hi.y);
        }
        setContentOffset(target);
    }
    dragging_ = false;
    lo = minimumContentOffset();
    hi = maximumContentOffset();
    Point resting = clamp(contentOffset());
    if (paging_) {
        Size page = bounds().size;
        if (page.width > 0) {
            resting.x = std::clamp(std::round(contentOffset().x / page.width) * page.width, lo.x, hi.x);
        }
        if (page.height > 0) {
            resting.y = std::clamp(std::round(contentOffset().y / page.height) * page.height, lo.y, hi.y);
        }
    }
    bool decelerate = resting != contentOffset();
    notify(ScrollEvent::DidEndDragging);
    if (delegate_) {
        delegate_->scrollViewDidEndDragging(*this, decelerate);
    }
    if (!decelerate) {
        return;
    }
    decelerating_ = true;
    if (delegate_) {
        delegate_->scrollViewWillBeginDecelerating(*this);
    }
    // The delegate may have changed the insets (a refresh header holds the content down).
    Point settled = paging_ ? resting : clamp(contentOffset());
    setContentOffset(settled);
    decelerating_ = false;
    if (delegate_) {
        delegate_->scrollViewDidEndDecelerating(*this);
    }
}

}  // namespace ui
