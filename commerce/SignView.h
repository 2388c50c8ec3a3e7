#pragma once

#include "Button.h"
#include "Geometry.h"
#include "Label.h"
#include "Value.h"
#include "View.h"

#include <memory>
#include <vector>

class SignGridView;
class SignViewDelegate;

// The pop-up after a successful daily sign-in: over a dimmed screen, a panel titled "签到送好礼"
// with the seven days of the sign-in cycle (three to a row), a message naming the last signed day
// and its beans ("恭喜您，签到第%d天，您获得了%d时长豆"), and the button "确定".
//
// It is built from the reply's "signbeans" (dictionaries with "bean" and "signFlag", day 1 first);
// only the first seven entries are read and a missing day is left empty. "确定" closes it with an
// animation and then tells the delegate; a touch on the dimmed area outside the panel tells the
// delegate at once. The delegate (not owned) takes the pop-up off the window and lets it go.
class SignView : public ui::View {
public:
    static constexpr int kDays = 7;

    explicit SignView(const fnd::Value& signbeans);

    // Adds the pop-up to the key window on top.
    void show();
    // The close animation, then dismissSignView on the delegate.
    void closeView();
    // The pop-up handles the touches on it: a touch at `point` (the pop-up's coordinates) outside
    // the panel tells the delegate at once.
    bool handlesTouches() const override { return true; }
    void touchesBegan(ui::Point point) override;

    SignViewDelegate* delegate() const { return delegate_; }
    void setDelegate(SignViewDelegate* delegate) { delegate_ = delegate; }

    const std::shared_ptr<ui::View>& panel() const { return panel_; }
    const ui::LabelPtr& messageLabel() const { return messageLabel_; }
    const std::vector<std::shared_ptr<SignGridView>>& days() const { return days_; }

    std::string className() const override { return "SignView"; }

private:
    void dismissNow();

    std::shared_ptr<ui::View> panel_;
    ui::LabelPtr titleLabel_;
    ui::ButtonPtr dismissBtn_;
    ui::LabelPtr messageLabel_;
    std::vector<std::shared_ptr<SignGridView>> days_;
    SignViewDelegate* delegate_ = nullptr;
};
