#include "GestureRecognizer.h"

#include "View.h"

namespace ui {

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) {
        actions_.push_back(std::move(action));
    }
}

void GestureRecognizer::addAction(Action action) {
    if (action) {
        actions_.push_back(std::move(action));
    }
}

Point GestureRecognizer::locationInView(const View* view) const {
    if (view == nullptr) {
        return location_;
    }
    return view->convertPointFromView(location_, nullptr);
}

void GestureRecognizer::fire(State state, Point locationInWindow) {
    if (!enabled_) {
        return;
    }
    state_ = state;
    location_ = locationInWindow;
    auto actions = actions_;
    for (auto& action : actions) {
        action(*this);
    }
    if (state == State::Ended || state == State::Cancelled || state == State::Failed) {
        state_ = State::Possible;
    }
}

}  // namespace ui
