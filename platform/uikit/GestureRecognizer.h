#pragma once

#include "Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

class View;

// Turns touches on a view into an action (the phone's UIGestureRecognizer). There are no touches
// here: the driver sets the state and location and calls fire().
class GestureRecognizer {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    virtual std::string className() const { return "GestureRecognizer"; }

    void addAction(Action action);
    void removeAllActions() { actions_.clear(); }
    // The view it is attached to; set by View::addGestureRecognizer.
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    State state() const { return state_; }

    // Where the touch is, in `view`'s coordinates (nullptr: the window's).
    Point locationInView(const View* view) const;

    // Driver side: sets the state and the touch location (window coordinates) and, when enabled,
    // runs every action.
    void fire(State state, Point locationInWindow);

private:
    friend class View;
    std::vector<Action> actions_;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    State state_ = State::Possible;
    Point location_;
};

}  // namespace ui
