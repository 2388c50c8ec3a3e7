#pragma once

#include "Color.h"
#include "Geometry.h"
#include "Transform.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class View;

// Runs view animations: the animation block at once, the completion after the duration on the run
// loop's clock. While an interactive transition captures animations (between beginCapture() and
// endCapture()), the views under the capture's container are remembered before the first block runs
// and the completions wait until the transition finishes or is cancelled; a cancel puts the
// remembered values back before the completions run.
class Animator {
public:
    // The animations run while an interactive transition drives them.
    class Capture {
    public:
        explicit Capture(std::shared_ptr<View> container) : container_(std::move(container)) {}
        // The longest delay + duration of the captured animations.
        double duration() const { return duration_; }
        // Runs the completions after `seconds`; with `restore`, first puts the views back as they were
        // before the animations.
        void complete(bool restore, double seconds);

    private:
        friend class Animator;
        struct ViewState {
            std::weak_ptr<View> view;
            Rect bounds;
            Point center;
            Transform transform;
            double alpha;
            bool hidden;
            std::optional<Color> backgroundColor;
        };
        void remember();

        std::shared_ptr<View> container_;
        bool remembered_ = false;
        std::vector<ViewState> states_;
        std::vector<std::function<void(bool)>> completions_;
        double duration_ = 0;
    };

    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        std::function<void(bool)> completion);
    static void setEnabled(bool enabled);
    static bool isEnabled();
    // When the last completion still to run is due (on the run loop's clock); nothing when none
    // waits. Completions held by a capture count once its transition has ended.
    static std::optional<double> lastCompletionDate();

    // Starts capturing the animations of an interactive transition in `container`.
    static void beginCapture(std::shared_ptr<Capture> capture);
    static void endCapture();
};

}  // namespace ui
