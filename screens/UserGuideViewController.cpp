/*
 * Shows a paged guide of kPages pictures in a front scroll view over a wider background picture in
 * a second scroll view behind it; scrolling the front view moves the back one at kBackgroundPace
 * of its offset. loadView creates both views, viewDidLoad sizes them to the screen height and sets
 * paging, and displayVersionTip adds the pictures and the start button. The start button clears
 * the pages, then hands control to the delegate or pops the guide.
 */
#include "UserGuideViewController.h"

#include "UserGuideViewControllerDelegate.h"

#include "BaseViewController.h"
#include "Button.h"
#include "Device.h"
#include "Image.h"
#include "ImageView.h"
#include "NavigationController.h"
#include "Screen.h"

#include <string>

namespace {

constexpr double kButtonWidth = 200;
constexpr double kButtonHeight = 40;
constexpr double kButtonInset = 60;

bool modernSystem() {
    return ui::Device::currentDevice().systemVersionNumber() >= 7.0;
}

// Picks the picture for a 1-based page, e.g. page 2 gives "start_guide_2_4inch.png" on a 4-inch
// screen and "start_guide_2.png" otherwise.
std::string pageImageName(int page) {
    const std::string number = std::to_string(page);
    return ui::Screen::mainScreen().isFourInch() ? "start_guide_" + number + "_4inch.png"
                                                 : "start_guide_" + number + ".png";
}

}  // namespace

UserGuideViewController::UserGuideViewController() {
    // Only systems before 7 get this back bar item.
    if (!modernSystem()) navigationItem().setLeftBarButtonItem(BaseViewController::backItem([this] { backAction(); }));
}

UserGuideViewController::~UserGuideViewController() {
    delegate_ = nullptr;
    // The page scroll view holds this controller as its delegate; clearing it stops scroll
    // callbacks reaching a destroyed controller.
    if (guideScroll_) guideScroll_->setDelegate(nullptr);
}

double UserGuideViewController::pageHeight() {
    return ui::Screen::mainScreen().isFourInch() ? 568 : 480;
}

void UserGuideViewController::loadView() {
    // What the interface file holds: the background scroll view behind the page scroll view.
    auto root = std::make_shared<ui::View>(ui::Screen::mainScreen().bounds());
    bgScroll_ = std::make_shared<ui::ScrollView>(root->bounds());
    guideScroll_ = std::make_shared<ui::ScrollView>(root->bounds());
    guideScroll_->setAccessibilityIdentifier("guide");
    root->addSubview(bgScroll_);
    root->addSubview(guideScroll_);
    setView(root);
}

void UserGuideViewController::viewDidLoad() {
    // Hidden so the pictures fill the screen; the guide does not show the bar again itself.
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true);
    // Keeps the system from shifting the scroll content down for bars.
    if (modernSystem()) setAutomaticallyAdjustsScrollViewInsets(false);
    const double height = pageHeight();
    guideScroll_->setFrame({0, 0, kPageWidth, height});
    // 320 by 3 gives 960 points of content; with paging on, each swipe settles on a multiple of
    // 320.
    guideScroll_->setContentSize({kPageWidth * kPages, height});
    bgScroll_->setFrame({0, 0, kPageWidth, height});
    // The background is 480 wide in a 320 frame, leaving 160 points it can travel.
    bgScroll_->setContentSize({kBackgroundWidth, height});

    auto background = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kBackgroundWidth, height});
    background->setImage(ui::Image::named(ui::Screen::mainScreen().isFourInch() ? "start_guide_4inch_bg.png"
                                                                                 : "start_guide_bg.png"));
    bgScroll_->addSubview(background);

    guideScroll_->setBounces(false);
    guideScroll_->setBackgroundColor(ui::Color::clearColor());
    guideScroll_->setPagingEnabled(true);
    guideScroll_->setShowsHorizontalScrollIndicator(false);
    guideScroll_->setShowsVerticalScrollIndicator(false);
    guideScroll_->setDelegate(this);
    bgScroll_->setBounces(false);
    bgScroll_->setPagingEnabled(false);
    bgScroll_->setShowsHorizontalScrollIndicator(false);
    bgScroll_->setShowsVerticalScrollIndicator(false);
    displayVersionTip();
}

void UserGuideViewController::displayVersionTip() {
    const double height = pageHeight();
    for (int page = 1; page <= kPages; ++page) {
        auto picture = std::make_shared<ui::ImageView>(ui::Rect{kPageWidth * (page - 1), 0, kPageWidth, height});
        picture->setImage(ui::Image::named(pageImageName(page)));
        guideScroll_->addSubview(picture);
    }
    auto start = ui::Button::buttonWithType(ui::Button::Type::Custom);
    // x = 320 × 2 + 60 = 700, which centres the 200-wide button on the last page; y is 480 on a
    // 4-inch screen, else 400.
    start->setFrame({kPageWidth * (kPages - 1) + kButtonInset, ui::Screen::mainScreen().isFourInch() ? 480.0 : 400.0,
                     kButtonWidth, kButtonHeight});
    start->setBackgroundImage(ui::Image::named("denglu.png"), ui::ControlState::Normal);
    start->setTitle(kStartTitle, ui::ControlState::Normal);
    start->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { pop(); });
    guideScroll_->addSubview(start);
    // Starts on the first page.
    guideScroll_->setContentOffset({0, 0});
}

void UserGuideViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // The front view travels at most 960 − 320 = 640 points; 640 × 0.25 = 160, so the background
    // reaches its right edge exactly on the last page.
    bgScroll_->setContentOffset({kBackgroundPace * scrollView.contentOffset().x, 0});
}

void UserGuideViewController::pop() {
    const auto pages = guideScroll_->subviews();
    // Removes the pictures and the start button before handing over.
    for (const auto& page : pages) page->removeFromSuperview();
    if (delegate_ != nullptr) {
        delegate_->beginSetRootViewController(*this);
    } else if (ui::NavigationController* navigation = navigationController()) {
        // Without a delegate the guide pops unanimated, unlike the animated back button.
        navigation->popViewControllerAnimated(false);
    }
}

void UserGuideViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
