#pragma once

#include "Label.h"
#include "View.h"

#include <memory>
#include <string>

namespace fnd {
class Timer;
}

// A timed toast: a dark box with up to three lines of white text, shown for a number of one-second
// ticks and then hidden by its own timer. It takes no touches (they reach the views below it).
// One shared instance serves the whole application; screens may make further ones.
class WaitView : public ui::View {
public:
    // The shared toast, made on first use: hidden, with the text "网络无连接，请检查您的网络".
    static std::shared_ptr<WaitView> shareWaitView();

    // A hidden toast showing `text` (the phone's initWithCenterText:).
    explicit WaitView(const std::string& text);
    ~WaitView() override;

    // The text label: callers set its text, then call showWithTimeInInterval().
    const ui::LabelPtr& label() const { return label_; }

    // Brings the toast to the front of its superview, lays it out for the current text and shows it
    // for `seconds` (taken in whole seconds) plus one tick of its timer. A call while the toast is
    // shown keeps its timer and restarts the count.
    void showWithTimeInInterval(double seconds);

    // Whether the dismiss timer runs.
    bool hasDismissTimer() const { return dismissTimer_ != nullptr; }

    std::string className() const override { return "WaitView"; }

private:
    void resizeTipsView();
    void hideWaitView();

    std::shared_ptr<fnd::Timer> dismissTimer_;
    ui::LabelPtr label_;
    std::shared_ptr<ui::View> box_;
    // The seconds given to the running timer, and what is left of them; -1 until the first tick
    // takes the count.
    int timerSeconds_ = 0;
    int count_ = -1;
};
