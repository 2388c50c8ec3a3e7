#pragma once

#include "ScrollView.h"
#include "ScrollViewDelegate.h"
#include "ViewController.h"

#include <memory>

class UserGuideViewControllerDelegate;

// The first-run guide: three full-screen pictures swiped through over a background picture that
// moves at a quarter of their pace, and "立即体验" on the last one. With a delegate (the first start
// of a version) the button hands over to it; without one (opened from the More menu) the guide
// pops itself.
class UserGuideViewController : public ui::ViewController, private ui::ScrollViewDelegate {
public:
    static constexpr int kPages = 3;
    static constexpr double kPageWidth = 320;
    static constexpr double kBackgroundWidth = 480;
    static constexpr double kBackgroundPace = 0.25;
    static constexpr const char* kStartTitle = "立即体验";

    UserGuideViewController();
    ~UserGuideViewController() override;
    std::string className() const override { return "UserGuideViewController"; }

    UserGuideViewControllerDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(UserGuideViewControllerDelegate* delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::ScrollView>& guideScroll() const { return guideScroll_; }
    const std::shared_ptr<ui::ScrollView>& bgScroll() const { return bgScroll_; }

    void loadView() override;
    void viewDidLoad() override;

    // Lays the three pages and the start button into the page scroll view and shows the first page.
    void displayVersionTip();
    // The start button: clears the pages and hands over to the delegate, or pops the guide.
    void pop();
    // The back button of systems before 7: pops the guide, animated.
    void backAction();

private:
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // The page height: 568 points on a 4-inch screen, else 480.
    static double pageHeight();

    UserGuideViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::ScrollView> guideScroll_;
    std::shared_ptr<ui::ScrollView> bgScroll_;
};
