#pragma once

class TipsView;

// Told when a tips pop-up has closed; it takes the pop-up off the window and lets it go.
class TipsViewDelegate {
public:
    virtual ~TipsViewDelegate() = default;
    virtual void dismissTipsView(TipsView& tipsView) = 0;
};
