#pragma once

#include "Label.h"
#include "View.h"

#include <memory>

// One day of the sign-in grid: the day on top, the beans it gives in the middle and whether it was
// signed at the bottom (a check mark and "已签到", or "未签到").
class SignGridView : public ui::View {
public:
    SignGridView(ui::Rect frame, bool signedDay);

    // Day 1 to 6 reads "第%d天"; day 7 reads "超过6天".
    void setSignView(int day, long beans);

    const ui::LabelPtr& topLabel() const { return topLabel_; }
    const ui::LabelPtr& middleLabel() const { return middleLabel_; }
    const ui::LabelPtr& bottomLabel() const { return bottomLabel_; }
    bool isSigned() const { return signed_; }

    std::string className() const override { return "SignGridView"; }

private:
    bool signed_;
    ui::LabelPtr topLabel_;
    ui::LabelPtr middleLabel_;
    ui::LabelPtr bottomLabel_;
};
