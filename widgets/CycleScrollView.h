#pragma once

#include "GestureRecognizer.h"
#include "PageControl.h"
#include "ScrollView.h"
#include "ScrollViewDelegate.h"
#include "View.h"

#include <functional>
#include <memory>
#include <vector>

namespace fnd {
class Timer;
}

// The paged banner strip. The owner gives the page count and the view of each page through
// functions; the carousel turns the pages by itself, lets a person swipe them and reports taps with
// the index of the page shown. The page count chooses the mode: one page stands still; two pages
// swing back and forth on a one-second ticker; three or more form an endless ring that keeps only
// the previous, current and next page views in its scroll view.
//
// Calling order for an owner: construct and add it to a view, set the fetch function, then the
// count function (this builds the pages and starts the turning), then the tap function.
class CycleScrollView : public ui::View, private ui::ScrollViewDelegate {
public:
    static constexpr double kPageWidth = 314;

    using PageCountBlock = std::function<int()>;
    using ContentViewBlock = std::function<ui::ViewPtr(int pageIndex)>;
    using TapBlock = std::function<void(int pageIndex)>;

    // `animationDuration`: seconds per page; `numberOfPage`: the page count the timers are set up for.
    CycleScrollView(ui::Rect frame, double animationDuration, int numberOfPage);
    ~CycleScrollView() override;

    // Reads the count and builds the pages of its mode.
    void setTotalPagesCount(PageCountBlock totalPagesCount);
    const PageCountBlock& totalPagesCount() const { return totalPagesCount_; }
    void setFetchContentViewAtIndex(ContentViewBlock fetchContentViewAtIndex) {
        fetchContentViewAtIndex_ = std::move(fetchContentViewAtIndex);
    }
    const ContentViewBlock& fetchContentViewAtIndex() const { return fetchContentViewAtIndex_; }
    void setTapActionBlock(TapBlock tapActionBlock) { tapActionBlock_ = std::move(tapActionBlock); }
    const TapBlock& TapActionBlock() const { return tapActionBlock_; }

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    int currentPageIndex() const { return currentPageIndex_; }
    int totalPageCount() const { return totalPageCount_; }
    // The page views now placed in the scroll view (the ring's previous, current and next).
    const std::vector<ui::ViewPtr>& contentViews() const { return contentViews_; }
    double animationDuration() const { return animationDuration_; }

    std::string className() const override { return "CycleScrollView"; }

private:
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    void configContentViews();
    // Puts a page view into the scroll view at `x`, ready for taps.
    void placePage(const ui::ViewPtr& page, double x);
    // `index` wrapped into the pages of the ring.
    int validPageIndex(int index) const;
    // Whether `view` already carries one of this carousel's tap recognisers.
    bool hasTapRecognizer(const ui::View& view) const;
    void addTapRecognizer(ui::View& view);
    void animationTimerDidFired();
    void handleTimer();
    void contentViewTapAction();

    std::shared_ptr<ui::ScrollView> scrollView_;
    PageCountBlock totalPagesCount_;
    ContentViewBlock fetchContentViewAtIndex_;
    TapBlock tapActionBlock_;
    int currentPageIndex_ = 0;
    int totalPageCount_ = 0;
    std::vector<ui::ViewPtr> contentViews_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<fnd::Timer> animationTimer_;
    double animationDuration_ = 0;
    std::shared_ptr<fnd::Timer> twoPageTimer_;
    // Two pages: the swing goes backwards (towards page 0).
    bool tend_ = false;
    // Two pages: ticks counted since creation or since the last swipe came to rest.
    long timeNum_ = 0;
    // The tap recognisers and web-view overlays this carousel gave its pages (a page view handed out
    // again keeps its own).
    std::vector<std::weak_ptr<ui::GestureRecognizer>> tapRecognizers_;
};
