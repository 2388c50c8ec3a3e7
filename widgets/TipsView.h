#pragma once

#include "Button.h"
#include "Control.h"
#include "Label.h"
#include "MotionEffectGroup.h"
#include "View.h"

#include <memory>
#include <string>

class TipsViewDelegate;

// A tips pop-up: a white box titled "友情提示" with a text and one "确定" button over a dimmed
// screen. The creator keeps the pop-up; when its button has closed it, the overlay and the backing
// view leave the window and the delegate takes the pop-up itself off the window.
class TipsView : public ui::View {
public:
    explicit TipsView(const std::string& text);

    // Adds the overlay, the backing view and the pop-up to the key window and fades them in.
    void show();

    TipsViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TipsViewDelegate* delegate) { delegate_ = delegate; }

    const ui::LabelPtr& textLabel() const { return textLabel_; }
    // The parallax of the backing view and of the box, set once the pop-up has shown (system
    // version 7.0 and later).
    const std::shared_ptr<ui::MotionEffectGroup>& foregroundViewMotionEffect() const { return foregroundViewMotionEffect_; }
    const std::shared_ptr<ui::MotionEffectGroup>& foregroundImageViewMotionEffect() const {
        return foregroundImageViewMotionEffect_;
    }
    // The dimming layer under the pop-up and the clear view with the box's frame.
    const std::shared_ptr<ui::Control>& overlayView() const { return overlayView_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return bgView_; }

    std::string className() const override { return "TipsView"; }

private:
    void closeView();
    void addMotionEffects();

    ui::LabelPtr titleLabel_;
    ui::LabelPtr textLabel_;
    ui::ButtonPtr singleButton_;
    std::shared_ptr<ui::View> box_;
    std::shared_ptr<ui::View> bgView_;
    std::shared_ptr<ui::Control> overlayView_;
    TipsViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::MotionEffectGroup> foregroundViewMotionEffect_;
    std::shared_ptr<ui::MotionEffectGroup> foregroundImageViewMotionEffect_;
};
