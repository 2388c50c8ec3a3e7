#include "CycleScrollView.h"

#include "TapGestureRecognizer.h"
#include "WebView.h"

#include "Clock.h"
#include "Timer.h"

#include <algorithm>
#include <cmath>

namespace {

// A pause moves a timer's next fire to the far future (the year 4001).
constexpr double kDistantFuture = 64092211200.0;

void pauseTimer(const std::shared_ptr<fnd::Timer>& timer) {
    if (timer && timer->isValid()) {
        timer->setFireDate(kDistantFuture);
    }
}

void resumeTimerAfterTimeInterval(const std::shared_ptr<fnd::Timer>& timer, double interval) {
    if (timer && timer->isValid()) {
        timer->setFireDate(fnd::Clock::now() + interval);
    }
}

}  // namespace

CycleScrollView::CycleScrollView(ui::Rect frame, double animationDuration, int numberOfPage) : View(frame) {
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    scrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setDelegate(this);
    scrollView_->setContentSize({numberOfPage * kPageWidth, scrollView_->bounds().height()});
    addSubview(scrollView_);

    pageControl_ = std::make_shared<ui::PageControl>(ui::Rect{130, 80, 50, 20});
    pageControl_->setNumberOfPages(numberOfPage);
    pageControl_->setCurrentPage(0);
    pageControl_->setHidden(numberOfPage <= 1);
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setPageIndicatorTintColor(ui::Color::whiteColor());
    pageControl_->setCurrentPageIndicatorTintColor(ui::Color::rgb(244, 149, 106));
    addSubview(pageControl_);

    if (animationDuration > 0 && numberOfPage > 2) {
        animationDuration_ = animationDuration;
        animationTimer_ = fnd::Timer::schedule(animationDuration, true, [this](fnd::Timer&) { animationTimerDidFired(); });
        pauseTimer(animationTimer_);
    } else if (numberOfPage == 2) {
        animationDuration_ = animationDuration;
        twoPageTimer_ = fnd::Timer::schedule(1, true, [this](fnd::Timer&) { handleTimer(); });
    }
}

CycleScrollView::~CycleScrollView() {
    if (animationTimer_) {
        animationTimer_->invalidate();
    }
    if (twoPageTimer_) {
        twoPageTimer_->invalidate();
    }
}

void CycleScrollView::setTotalPagesCount(PageCountBlock totalPagesCount) {
    totalPagesCount_ = std::move(totalPagesCount);
    totalPageCount_ = totalPagesCount_ ? totalPagesCount_() : 0;
    if (totalPageCount_ >= 3) {
        configContentViews();
        resumeTimerAfterTimeInterval(animationTimer_, animationDuration_);
        return;
    }
    if (!fetchContentViewAtIndex_) {
        return;
    }
    if (totalPageCount_ == 1) {
        for (const ui::ViewPtr& view : std::vector<ui::ViewPtr>(scrollView_->subviews())) {
            view->removeFromSuperview();
        }
        placePage(fetchContentViewAtIndex_(0), 0);
        scrollView_->setContentOffset({0, 0});
    } else if (totalPageCount_ == 2) {
        placePage(fetchContentViewAtIndex_(0), 0);
        placePage(fetchContentViewAtIndex_(1), kPageWidth);
        scrollView_->setContentOffset({0, 0});
    }
}

int CycleScrollView::validPageIndex(int index) const {
    int count = std::max(totalPageCount_, 1);
    return ((index % count) + count) % count;
}

void CycleScrollView::configContentViews() {
    for (const ui::ViewPtr& view : std::vector<ui::ViewPtr>(scrollView_->subviews())) {
        view->removeFromSuperview();
    }
    contentViews_.clear();
    if (fetchContentViewAtIndex_) {
        for (int index : {validPageIndex(currentPageIndex_ - 1), currentPageIndex_, validPageIndex(currentPageIndex_ + 1)}) {
            contentViews_.push_back(fetchContentViewAtIndex_(index));
        }
    }
    for (std::size_t i = 0; i < contentViews_.size(); ++i) {
        placePage(contentViews_[i], static_cast<double>(i) * kPageWidth);
    }
    scrollView_->setContentOffset({kPageWidth, 0});
}

void CycleScrollView::placePage(const ui::ViewPtr& page, double x) {
    if (!page) {
        return;
    }
    ui::Rect frame = page->frame();
    page->setFrame({x, 0, frame.width(), frame.height()});
    page->setUserInteractionEnabled(true);
    if (dynamic_cast<ui::WebView*>(page.get()) != nullptr) {
        // Taps on a web page go to the page, so a clear overlay takes them for the carousel.
        const auto& subviews = page->subviews();
        bool covered = std::any_of(subviews.begin(), subviews.end(),
                                   [this](const ui::ViewPtr& sub) { return hasTapRecognizer(*sub); });
        if (!covered) {
            auto overlay = std::make_shared<ui::View>(page->bounds());
            overlay->setBackgroundColor(ui::Color::clearColor());
            overlay->setUserInteractionEnabled(true);
            addTapRecognizer(*overlay);
            page->addSubview(overlay);
        }
    } else if (!hasTapRecognizer(*page)) {
        addTapRecognizer(*page);
    }
    scrollView_->addSubview(page);
}

bool CycleScrollView::hasTapRecognizer(const ui::View& view) const {
    return std::any_of(view.gestureRecognizers().begin(), view.gestureRecognizers().end(), [this](const auto& recognizer) {
        return std::any_of(tapRecognizers_.begin(), tapRecognizers_.end(),
                           [&](const auto& own) { return own.lock() == recognizer; });
    });
}

void CycleScrollView::addTapRecognizer(ui::View& view) {
    std::erase_if(tapRecognizers_, [](const auto& own) { return own.expired(); });
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { contentViewTapAction(); });
    tapRecognizers_.push_back(tap);
    view.addGestureRecognizer(tap);
}

void CycleScrollView::contentViewTapAction() {
    if (tapActionBlock_) {
        tapActionBlock_(currentPageIndex_);
    }
}

void CycleScrollView::animationTimerDidFired() {
    scrollView_->setContentOffset({2 * kPageWidth, 0}, true);
}

void CycleScrollView::handleTimer() {
    long pageTime = std::max(1L, static_cast<long>(animationDuration_));
    if (timeNum_ % pageTime == 0) {
        int lastPage = pageControl_->numberOfPages() - 1;
        int page = pageControl_->currentPage() + (tend_ ? -1 : 1);
        if (page >= lastPage) {
            tend_ = true;
        }
        if (page <= 0) {
            tend_ = false;
        }
        pageControl_->setCurrentPage(page);
        double x = pageControl_->currentPage() * kPageWidth;
        View::animate(0.3, [this, x] { scrollView_->setContentOffset({x, 0}); });
    }
    ++timeNum_;
}

void CycleScrollView::scrollViewWillBeginDragging(ui::ScrollView&) { pauseTimer(animationTimer_); }

void CycleScrollView::scrollViewDidEndDragging(ui::ScrollView&, bool) {
    resumeTimerAfterTimeInterval(animationTimer_, animationDuration_);
}

void CycleScrollView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (totalPageCount_ >= 3) {
        double offset = std::trunc(scrollView.contentOffset().x);
        if (offset >= 2 * kPageWidth) {
            currentPageIndex_ = validPageIndex(currentPageIndex_ + 1);
            pageControl_->setCurrentPage(currentPageIndex_);
            configContentViews();
        }
        if (offset <= 0) {
            currentPageIndex_ = validPageIndex(currentPageIndex_ - 1);
            pageControl_->setCurrentPage(currentPageIndex_);
            configContentViews();
        }
        return;
    }
    double width = scrollView.bounds().width();
    if (width > 0) {
        currentPageIndex_ = static_cast<int>(std::floor(scrollView.contentOffset().x / width));
    }
}

void CycleScrollView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (totalPageCount_ != 2) {
        return;
    }
    double width = scrollView.bounds().width();
    if (width <= 0) {
        return;
    }
    int page = static_cast<int>(std::floor(scrollView.contentOffset().x / width));
    pageControl_->setCurrentPage(page);
    if (page == pageControl_->numberOfPages() - 1) {
        tend_ = true;
    }
    if (page == 0) {
        tend_ = false;
    }
    timeNum_ = 1;
}
