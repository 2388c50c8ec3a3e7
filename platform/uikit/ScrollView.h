#pragma once

#include "View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fnd {
class Timer;
}

namespace ui {

class ScrollViewDelegate;

// A view whose content can be larger than itself (the phone's UIScrollView). The content offset is
// the bounds origin. Setting it (animated or not) takes effect at once and tells the delegate
// scrollViewDidScroll; an animated change also reports scrollViewDidEndScrollingAnimation 0.3 seconds
// later. A person's drag is played by drag().
class ScrollView : public View {
public:
    static constexpr double kScrollAnimationDuration = 0.3;

    ScrollView();
    explicit ScrollView(Rect frame);
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets) { contentInset_ = insets; }
    // The part of contentInset() a container added to keep the content clear of the bars it lays the
    // scroll view under (ViewController::automaticallyAdjustsScrollViewInsets). The container moves
    // only that part, so what the screen adds itself (a refreshing header's height) stays.
    EdgeInsets barInsets() const { return barInsets_; }
    void setBarInsets(EdgeInsets insets) { barInsets_ = insets; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets insets) { indicatorInsets_ = insets; }

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool value) { scrollsToTop_ = value; }
    bool isDirectionalLockEnabled() const { return directionalLock_; }
    void setDirectionalLockEnabled(bool value) { directionalLock_ = value; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isTracking() const { return dragging_; }

    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

    // Observers of the scrolling besides the delegate (views riding on the scroll view, such as a
    // pull-to-refresh header); they hear each event just before the delegate.
    enum class ScrollEvent { DidScroll, WillBeginDragging, DidEndDragging };
    using ScrollObserver = std::function<void(ScrollView&, ScrollEvent)>;
    std::uint64_t addScrollObserver(ScrollObserver observer);
    void removeScrollObserver(std::uint64_t id);

    // Scrolls the least so that `rect` (content coordinates) is visible.
    void scrollRectToVisible(Rect rect, bool animated);
    // The range the offset rests in: from minus the top/left insets to the content's far edge.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // A person drags the content by `translation` (a finger moving left gives a negative x and
    // scrolls right) in `steps` moves: will-begin-dragging, one did-scroll per step, did-end-dragging,
    // then the deceleration to the nearest page (paging) or back into range (bouncing past an edge).
    // Scrolling disabled: nothing happens.
    void drag(Point translation, int steps = 4);

protected:
    // Called after every change of the content offset (before the delegate hears it).
    virtual void contentOffsetDidChange() {}

private:
    Point clamp(Point offset) const;
    void notify(ScrollEvent event);

    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets barInsets_;
    EdgeInsets indicatorInsets_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool scrollsToTop_ = true;
    bool directionalLock_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    ScrollViewDelegate* delegate_ = nullptr;
    std::shared_ptr<fnd::Timer> animationTimer_;
    std::vector<std::pair<std::uint64_t, ScrollObserver>> observers_;
    std::uint64_t nextObserver_ = 1;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace ui
