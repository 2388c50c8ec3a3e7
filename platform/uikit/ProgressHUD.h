#pragma once

#include "View.h"

#include <memory>
#include <string>

namespace fnd {
class Timer;
}

namespace ui {

class ProgressHUDDelegate;

// A progress overlay (the progress overlay package): a box with a spinner or a progress figure and a
// label over the whole of the view it is added to; it takes the touches meant for the views below.
// A cancellable overlay hides itself on a tap and tells its delegate hudDidCancel.
class ProgressHUD : public View {
public:
    enum class Mode { Indeterminate, Determinate, AnnularDeterminate, CustomView, Text };
    static constexpr double kAnimationDuration = 0.3;

    // Covers `view`'s bounds; not added and not shown yet.
    explicit ProgressHUD(const View& view);
    ~ProgressHUD() override;
    std::string className() const override { return "ProgressHUD"; }

    // Makes an overlay, adds it to `view` and shows it.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(View& view, bool animated);
    // Hides (and removes) the top-most overlay of `view`; false when there is none.
    static bool hideHUDForView(View& view, bool animated);
    static ProgressHUD* HUDForView(View& view);

    Mode mode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }
    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string text) { labelText_ = std::move(text); }
    const std::string& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(std::string text) { detailsText_ = std::move(text); }
    double progress() const { return progress_; }
    void setProgress(double progress) { progress_ = progress; }
    const ViewPtr& customView() const { return customView_; }
    void setCustomView(ViewPtr view) { customView_ = std::move(view); }
    bool dimBackground() const { return dimBackground_; }
    void setDimBackground(bool dim) { dimBackground_ = dim; }
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    bool isCancellable() const { return cancellable_; }
    void setCancellable(bool cancellable) { cancellable_ = cancellable; }
    ProgressHUDDelegate* delegate() const { return delegate_; }
    void setDelegate(ProgressHUDDelegate* delegate) { delegate_ = delegate; }

    bool isShowing() const { return showing_; }
    void show(bool animated);
    // Hides now; hudWasHidden (and the removal, when asked) follow after the animation.
    void hide(bool animated);
    void hide(bool animated, double afterDelay);

    // A person taps the overlay.
    void performTap();

private:
    void finishHiding();

    Mode mode_ = Mode::Indeterminate;
    std::string labelText_;
    std::string detailsText_;
    double progress_ = 0;
    ViewPtr customView_;
    bool dimBackground_ = false;
    bool removeOnHide_ = false;
    bool cancellable_ = false;
    bool showing_ = false;
    ProgressHUDDelegate* delegate_ = nullptr;
    std::shared_ptr<fnd::Timer> timer_;
};

using ProgressHUDPtr = std::shared_ptr<ProgressHUD>;

}  // namespace ui
