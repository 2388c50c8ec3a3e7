#pragma once

#include "Button.h"
#include "Color.h"
#include "Image.h"
#include "ImageView.h"
#include "ScrollView.h"
#include "ScrollViewDelegate.h"
#include "View.h"
#include "ViewController.h"

#include <memory>
#include <optional>
#include <vector>

class QCSlideSwitchViewDelegate;

// A tab strip over a paged content area: a row of equal-width title buttons at the top with a
// sliding indicator under the selected one, and below them one page per tab, the view of a
// controller the delegate supplies. Tapping a title or swiping the pages selects a tab; the
// selected title grows, takes the selected colour and background, pops briefly, and the delegate
// hears which tab became current once the indicator has arrived.
//
// Calling order for an owner: construct, set the delegate, colours, background images and shadow
// image, add the strip to a view, call buildUI(), then slideToDefault() when the first tab should
// be filled.
class QCSlideSwitchView : public ui::View, private ui::ScrollViewDelegate {
public:
    // The width the title row divides among the tabs, whatever the strip's width.
    static constexpr double kTitleRowWidth = 314;
    static constexpr double kTitleRowHeight = 40;
    // Title buttons are tagged from here on, in tab order.
    static constexpr int kFirstTabTag = 100;

    explicit QCSlideSwitchView(ui::Rect frame);

    // The delegate is not owned; its owner clears it before it goes.
    QCSlideSwitchViewDelegate* slideSwitchViewDelegate() const { return delegate_; }
    void setSlideSwitchViewDelegate(QCSlideSwitchViewDelegate* delegate) { delegate_ = delegate; }
    const std::optional<ui::Color>& tabItemNormalColor() const { return tabItemNormalColor_; }
    void setTabItemNormalColor(ui::Color color) { tabItemNormalColor_ = std::move(color); }
    const std::optional<ui::Color>& tabItemSelectedColor() const { return tabItemSelectedColor_; }
    void setTabItemSelectedColor(ui::Color color) { tabItemSelectedColor_ = std::move(color); }
    const ui::ImagePtr& tabItemNormalBackgroundImage() const { return tabItemNormalBackgroundImage_; }
    void setTabItemNormalBackgroundImage(ui::ImagePtr image) { tabItemNormalBackgroundImage_ = std::move(image); }
    const ui::ImagePtr& tabItemSelectedBackgroundImage() const { return tabItemSelectedBackgroundImage_; }
    void setTabItemSelectedBackgroundImage(ui::ImagePtr image) { tabItemSelectedBackgroundImage_ = std::move(image); }
    const ui::ImagePtr& shadowImage() const { return shadowImage_; }
    void setShadowImage(ui::ImagePtr image) { shadowImage_ = std::move(image); }

    // Asks the delegate for the tabs and builds the pages and the title buttons (once per strip).
    void buildUI();
    // Tells the delegate which tab is current (0 until a person chooses another); nothing moves.
    void slideToDefault();

    // The tab now selected.
    int selectedTab() const { return userSelectedChannelID_ - kFirstTabTag; }
    const std::vector<std::shared_ptr<ui::ViewController>>& viewArray() const { return viewArray_; }
    const std::shared_ptr<ui::ScrollView>& rootScrollView() const { return rootScrollView_; }
    const std::shared_ptr<ui::ScrollView>& topScrollView() const { return topScrollView_; }
    const std::shared_ptr<ui::ImageView>& shadowImageView() const { return shadowImageView_; }

    void layoutSubviews() override;
    std::string className() const override { return "QCSlideSwitchView"; }

private:
    void initValues();
    void createNameButtons();
    void selectNameButton(ui::Button& sender);
    void autoSelectNameButton(ui::Button& sender);
    // Makes the button with `tag` the selected title: the old one shrinks, the new one pops.
    void switchSelectedTag(int tag);
    void slideShadowTo(ui::Button& button, std::function<void()> arrived);
    void reportSelectedTab();
    ui::Button* buttonWithTag(int tag);

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    std::shared_ptr<ui::ScrollView> rootScrollView_;
    std::shared_ptr<ui::ScrollView> topScrollView_;
    bool isBuildUI_ = false;
    int userSelectedChannelID_ = kFirstTabTag;
    std::shared_ptr<ui::ImageView> shadowImageView_;
    ui::ImagePtr shadowImage_;
    std::optional<ui::Color> tabItemNormalColor_;
    std::optional<ui::Color> tabItemSelectedColor_;
    ui::ImagePtr tabItemNormalBackgroundImage_;
    ui::ImagePtr tabItemSelectedBackgroundImage_;
    std::vector<std::shared_ptr<ui::ViewController>> viewArray_;
    QCSlideSwitchViewDelegate* delegate_ = nullptr;
};
