#pragma once

namespace ui {

class ScrollView;

// Hears a scroll view move (the phone's UIScrollViewDelegate); every method is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
        (void)scrollView, (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
        (void)scrollView;
        return true;
    }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
};

}  // namespace ui
