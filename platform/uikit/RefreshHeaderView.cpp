#include "RefreshHeaderView.h"

#include "ScrollView.h"

namespace ui {

std::shared_ptr<RefreshHeaderView> RefreshHeaderView::addToScrollView(ScrollView& scrollView, std::function<void()> action) {
    auto header = std::make_shared<RefreshHeaderView>(Rect{0, -kHeight, scrollView.bounds().width(), kHeight},
                                                      std::move(action));
    header->setAutoresizingMask(Autoresizing::FlexibleWidth);
    scrollView.setAlwaysBounceVertical(true);
    scrollView.addSubview(header);
    std::weak_ptr<View> weak = header;
    scrollView.addScrollObserver([weak](ScrollView& view, ScrollView::ScrollEvent event) {
        if (auto self = std::static_pointer_cast<RefreshHeaderView>(weak.lock())) {
            self->scrolled(view, static_cast<int>(event));
        }
    });
    return header;
}

RefreshHeaderView::RefreshHeaderView(Rect frame, std::function<void()> action) : View(frame), action_(std::move(action)) {}

ScrollView* RefreshHeaderView::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

std::string RefreshHeaderView::statusText() const {
    switch (state_) {
    case State::Idle: return kPullText;
    case State::Pulling: return kReleaseText;
    case State::Refreshing: return kRefreshingText;
    }
    return {};
}

bool RefreshHeaderView::isInSight() const {
    const ScrollView* view = scrollView();
    return state_ == State::Refreshing || (view != nullptr && pulledDistance(*view) > 0);
}

double RefreshHeaderView::pulledDistance(const ScrollView& view) {
    return -(view.contentOffset().y + view.contentInset().top);
}

void RefreshHeaderView::scrolled(ScrollView& view, int event) {
    if (state_ == State::Refreshing) {
        return;
    }
    auto kind = static_cast<ScrollView::ScrollEvent>(event);
    if (kind == ScrollView::ScrollEvent::DidScroll && view.isDragging()) {
        state_ = pulledDistance(view) > kHeight ? State::Pulling : State::Idle;
    } else if (kind == ScrollView::ScrollEvent::DidEndDragging && state_ == State::Pulling) {
        beginRefreshing();
    }
}

void RefreshHeaderView::beginRefreshing() {
    if (state_ == State::Refreshing) {
        return;
    }
    auto keep = weak_from_this().lock();
    state_ = State::Refreshing;
    if (ScrollView* view = scrollView()) {
        EdgeInsets insets = view->contentInset();
        insets.top += kHeight;
        view->setContentInset(insets);
        if (!view->isDragging()) {
            view->setContentOffset({view->contentOffset().x, -insets.top});
        }
    }
    if (action_) {
        action_();
    }
}

void RefreshHeaderView::endRefreshing() {
    if (state_ != State::Refreshing) {
        return;
    }
    state_ = State::Idle;
    if (ScrollView* view = scrollView()) {
        EdgeInsets insets = view->contentInset();
        insets.top -= kHeight;
        view->setContentInset(insets);
        if (view->contentOffset().y < -insets.top) {
            view->setContentOffset({view->contentOffset().x, -insets.top});
        }
    }
}

}  // namespace ui
