#pragma once

#include "Control.h"

#include <optional>

namespace ui {

// A row of page dots (the phone's UIPageControl). A tap moves one page on and sends ValueChanged.
class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(Rect frame);
    std::string className() const override { return "PageControl"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool defers) { defers_ = defers; }
    const std::optional<Color>& pageIndicatorTintColor() const { return indicatorTint_; }
    void setPageIndicatorTintColor(std::optional<Color> color) { indicatorTint_ = std::move(color); }
    const std::optional<Color>& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = std::move(color); }
    // Whether the dots show (not with one page when hidesForSinglePage).
    bool showsDots() const { return !(hidesForSinglePage_ && pages_ <= 1) && pages_ > 0; }

    void performTap() override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    bool defers_ = false;
    std::optional<Color> indicatorTint_;
    std::optional<Color> currentTint_;
};

}  // namespace ui
