#pragma once

class SignView;

// Told when the sign-in pop-up is to go; it takes the pop-up off the window and lets it go.
class SignViewDelegate {
public:
    virtual ~SignViewDelegate() = default;
    virtual void dismissSignView(SignView& signView) = 0;
};
