#pragma once

namespace ui {

class ProgressHUD;

// Hears a progress overlay go away (the progress overlay package's delegate); every method is
// optional.
class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    // A person tapped a cancellable overlay; it has hidden itself.
    virtual void hudDidCancel(ProgressHUD& hud) { (void)hud; }
    // The overlay finished hiding.
    virtual void hudWasHidden(ProgressHUD& hud) { (void)hud; }
};

}  // namespace ui
