// The points bar laid over every tab: the balance, the exchange button and the share button, and
// the screens those buttons open.

#include "MainViewController.h"

#include "Application.h"
#include "BindingPhoneViewController.h"
#include "Button.h"
#include "CreditsExchangeViewController.h"
#include "Device.h"
#include "Image.h"
#include "ImageView.h"
#include "InstanceObject.h"
#include "Label.h"
#include "NavigationController.h"
#include "PointsAccount.h"
#include "RectEdge.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "ShareResultHandler.h"
#include "ShareViewController.h"
#include "ZentravoAppDelegate.h"

namespace {

const ui::Color kBalanceColor = ui::Color::rgb(124, 188, 68);

bool modernSystem() {
    return ui::Device::currentDevice().systemVersionNumber() >= 7.0;
}

}  // namespace

void MainViewController::buildPointsBar() {
    navBar_ = std::make_shared<ui::NavigationBar>(ui::Rect{0, 20, 320, 44});
    navBar_->setTag(kPointsBarTag);
    navBar_->setTranslucent(false);

    auto header = std::make_shared<ui::ImageView>(ui::Rect{10, 12, 90, 20});
    header->setImage(ui::Image::named("header.png"));
    auto symbol = std::make_shared<ui::ImageView>(ui::Rect{140, 13, 15, 18});
    symbol->setImage(ui::Image::named("dou_lv.png"));
    auto balance = std::make_shared<ui::Label>(ui::Rect{160, 6, 38, 35});
    balance->setTag(kPointsLabelTag);
    balance->setFont(ui::Font::systemFontOfSize(14));
    balance->setTextColor(kBalanceColor);
    balance->setBackgroundColor(ui::Color::clearColor());
    balance->setTextAlignment(ui::TextAlignment::Left);
    balance->setAdjustsFontSizeToFitWidth(true);
    balance->setAccessibilityIdentifier("points");
    auto exchange = std::make_shared<ui::Button>(ui::Rect{220, 2, 52, 40});
    exchange->setBackgroundImage(ui::Image::named("quduihuanBtn.png"), ui::ControlState::Normal);
    exchange->setAccessibilityIdentifier("exchange");
    exchange->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { duihuan(); });
    auto shareButton = std::make_shared<ui::Button>(ui::Rect{275, 2, 45, 40});
    shareButton->setImage(ui::Image::named("share.png"), ui::ControlState::Normal);
    shareButton->setAccessibilityIdentifier("share");
    shareButton->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { share(); });

    for (const ui::ViewPtr& element : std::initializer_list<ui::ViewPtr>{header, symbol, balance, exchange, shareButton})
        navBar_->addSubview(element);
    view()->addSubview(navBar_);
}

void MainViewController::RefreashCredits() {
    if (!navBar_) return;
    const auto balance = PointsAccount::storedBalance();
    if (!balance) return;
    if (auto* label = dynamic_cast<ui::Label*>(navBar_->viewWithTag(kPointsLabelTag)))
        label->setText(std::to_string(*balance));
}

void MainViewController::showNavBar() {
    if (InstanceObject::flagInt() != 0 || !navBar_) return;
    navBar_->setHidden(false);
}

void MainViewController::hiddenNavBar() {
    if (InstanceObject::flagInt() != 0 || !navBar_) return;
    navBar_->setHidden(true);
}

void MainViewController::share() {
    auto screen = std::make_shared<ShareViewController>();
    if (auto* application = dynamic_cast<ZentravoAppDelegate*>(ui::Application::sharedApplication().delegate()))
        screen->setDelegate(application->shareResults());
    screen->setHidesBottomBarWhenPushed(true);
    auto navigation = std::make_shared<ui::NavigationController>(screen);
    presentWithTransition(navigation, *screen->view());
}

void MainViewController::duihuan() {
    if (InstanceObject::bindPhoneString() || InstanceObject::registerFlagInt() == 0) {
        auto exchange = std::make_shared<CreditsExchangeViewController>();
        const auto phone = InstanceObject::bindPhoneString();
        if (const auto balance = PointsAccount::storedBalance()) exchange->setNumberofCredits(static_cast<int>(*balance));
        exchange->setUserID(phone);
        auto navigation = std::make_shared<ui::NavigationController>(exchange);
        presentWithTransition(navigation, *navigation->view());
        return;
    }
    auto binding = std::make_shared<BindingPhoneViewController>();
    binding->setHidesBottomBarWhenPushed(true);
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(selectedViewController()))
        navigation->pushViewController(binding, true);
    hiddenNavBar();
}

void MainViewController::presentWithTransition(const std::shared_ptr<ui::NavigationController>& navigation,
                                               ui::View& panView) {
    if (modernSystem()) {
        navigation->setTransitioningDelegate(this);
        auto edge = std::make_shared<ui::ScreenEdgePanGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
            handlePopRecognizer(static_cast<ui::PanGestureRecognizer&>(recognizer));
        });
        edge->setEdges(ui::RectEdge::Left);
        panView.addGestureRecognizer(edge);
    }
    presentViewController(navigation, true);
}
