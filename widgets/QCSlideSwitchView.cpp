#include "QCSlideSwitchView.h"

#include "QCSlideSwitchViewDelegate.h"

#include "Font.h"
#include "KeyframeAnimation.h"
#include "Label.h"

#include <cmath>

namespace {

constexpr double kSelectedTitleSize = 15;
constexpr double kTitleSize = 14;
constexpr double kShadowY = 39;

}  // namespace

QCSlideSwitchView::QCSlideSwitchView(ui::Rect frame) : View(frame) { initValues(); }

void QCSlideSwitchView::initValues() {
    ui::Rect b = bounds();
    topScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, b.width(), kTitleRowHeight});
    topScrollView_->setBackgroundColor(ui::Color::clearColor());
    topScrollView_->setPagingEnabled(false);
    topScrollView_->setShowsHorizontalScrollIndicator(false);
    topScrollView_->setShowsVerticalScrollIndicator(false);
    topScrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    topScrollView_->setDelegate(this);
    addSubview(topScrollView_);

    rootScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, kTitleRowHeight, b.width(), b.height() - kTitleRowHeight});
    rootScrollView_->setPagingEnabled(true);
    rootScrollView_->setBounces(false);
    rootScrollView_->setShowsHorizontalScrollIndicator(false);
    rootScrollView_->setShowsVerticalScrollIndicator(false);
    rootScrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    rootScrollView_->setDelegate(this);
    addSubview(rootScrollView_);

    userSelectedChannelID_ = kFirstTabTag;
    viewArray_.clear();
    isBuildUI_ = false;
}

void QCSlideSwitchView::buildUI() {
    if (isBuildUI_ || delegate_ == nullptr) {
        return;
    }
    int count = delegate_->numberOfTab(*this);
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<ui::ViewController> tab = delegate_->slideSwitchViewViewOfTab(*this, i);
        if (!tab) {
            continue;
        }
        viewArray_.push_back(tab);
        rootScrollView_->addSubview(tab->view());
    }
    createNameButtons();
    isBuildUI_ = true;
    setNeedsLayout();
}

void QCSlideSwitchView::createNameButtons() {
    shadowImageView_ = std::make_shared<ui::ImageView>();
    shadowImageView_->setImage(shadowImage_);
    topScrollView_->addSubview(shadowImageView_);
    if (viewArray_.empty()) {
        topScrollView_->setContentSize({kTitleRowWidth, kTitleRowHeight});
        return;
    }
    double width = kTitleRowWidth / static_cast<double>(viewArray_.size());
    double shadowHeight = shadowImage_ ? shadowImage_->size().height : 0;
    for (std::size_t i = 0; i < viewArray_.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect{static_cast<double>(i) * width, 1, width, 39});
        button->setTag(kFirstTabTag + static_cast<int>(i));
        button->setTitle(viewArray_[i]->title(), ui::ControlState::Normal);
        button->titleLabel().setFont(ui::Font::systemFontOfSize(i == 0 ? kSelectedTitleSize : kTitleSize));
        constexpr unsigned selectedStates[] = {ui::ControlState::Selected,
                                               ui::ControlState::Selected | ui::ControlState::Highlighted};
        if (tabItemNormalColor_) {
            button->setTitleColor(*tabItemNormalColor_, ui::ControlState::Normal);
        }
        if (tabItemSelectedColor_) {
            for (unsigned state : selectedStates) {
                button->setTitleColor(*tabItemSelectedColor_, state);
            }
        }
        button->setBackgroundImage(tabItemNormalBackgroundImage_, ui::ControlState::Normal);
        for (unsigned state : selectedStates) {
            button->setBackgroundImage(tabItemSelectedBackgroundImage_, state);
        }
        button->setAdjustsImageWhenHighlighted(false);
        button->addTarget(ui::ControlEvent::TouchUpInside,
                          [this](ui::Control& sender) { selectNameButton(static_cast<ui::Button&>(sender)); });
        if (i == 0) {
            button->setSelected(true);
            shadowImageView_->setFrame({button->frame().x(), kShadowY, width, shadowHeight});
        }
        topScrollView_->addSubview(button);
    }
    topScrollView_->setContentSize({kTitleRowWidth, kTitleRowHeight});
}

void QCSlideSwitchView::layoutSubviews() {
    View::layoutSubviews();
    if (!isBuildUI_) {
        return;
    }
    ui::Size page = rootScrollView_->bounds().size;
    rootScrollView_->setContentSize({page.width * static_cast<double>(viewArray_.size()), page.height});
    for (std::size_t i = 0; i < viewArray_.size(); ++i) {
        viewArray_[i]->view()->setFrame({static_cast<double>(i) * page.width, 0, page.width, page.height});
    }
    rootScrollView_->setContentOffset({selectedTab() * bounds().width(), 0});
}

void QCSlideSwitchView::slideToDefault() { reportSelectedTab(); }

ui::Button* QCSlideSwitchView::buttonWithTag(int tag) {
    for (const ui::ViewPtr& view : topScrollView_->subviews()) {
        if (view->tag() == tag) {
            return dynamic_cast<ui::Button*>(view.get());
        }
    }
    return nullptr;
}

void QCSlideSwitchView::switchSelectedTag(int tag) {
    if (ui::Button* previous = buttonWithTag(userSelectedChannelID_)) {
        previous->setSelected(false);
        previous->titleLabel().setFont(ui::Font::systemFontOfSize(kTitleSize));
    }
    userSelectedChannelID_ = tag;
    if (ui::Button* current = buttonWithTag(tag)) {
        auto pop = std::make_shared<ui::KeyframeAnimation>("transform.scale");
        pop->values = {0.8, 1.0, 1.05};
        pop->keyTimes = {0, 0.6, 0.9, 1.1};
        pop->setTimingFunction("linear");
        current->titleLabel().layer().addAnimation(pop, "SHOW");
    }
}

void QCSlideSwitchView::slideShadowTo(ui::Button& button, std::function<void()> arrived) {
    ui::Rect target{button.frame().x(), kShadowY, button.frame().width(), shadowImage_ ? shadowImage_->size().height : 0};
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        0.2, [this, target] { shadowImageView_->setFrame(target); },
        [weak, arrived = std::move(arrived)](bool) {
            if (auto self = weak.lock()) {
                arrived();
            }
        });
}

void QCSlideSwitchView::selectNameButton(ui::Button& sender) {
    if (sender.tag() != userSelectedChannelID_) {
        switchSelectedTag(sender.tag());
    }
    sender.titleLabel().setFont(ui::Font::systemFontOfSize(kSelectedTitleSize));
    if (sender.isSelected()) {
        return;
    }
    sender.setSelected(true);
    int tab = sender.tag() - kFirstTabTag;
    slideShadowTo(sender, [this, tab] {
        rootScrollView_->setContentOffset({tab * bounds().width(), 0});
        reportSelectedTab();
    });
}

void QCSlideSwitchView::autoSelectNameButton(ui::Button& sender) {
    if (sender.isSelected()) {
        return;
    }
    sender.setSelected(true);
    slideShadowTo(sender, [this] { reportSelectedTab(); });
}

void QCSlideSwitchView::reportSelectedTab() {
    if (delegate_ != nullptr) {
        delegate_->slideSwitchViewDidselectTab(*this, selectedTab());
    }
}

void QCSlideSwitchView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != rootScrollView_.get() || !isBuildUI_) {
        return;
    }
    double width = scrollView.bounds().width();
    if (width <= 0) {
        return;
    }
    int page = static_cast<int>(std::floor((scrollView.contentOffset().x - width / 2) / width)) + 1;
    ui::Button* button = buttonWithTag(kFirstTabTag + page);
    if (button == nullptr) {
        return;
    }
    if (button->tag() != userSelectedChannelID_) {
        switchSelectedTag(button->tag());
    }
    button->titleLabel().setFont(ui::Font::systemFontOfSize(kSelectedTitleSize));
    autoSelectNameButton(*button);
}
