#include "Control.h"

#include <algorithm>

namespace ui {

Control::ActionId Control::addTarget(unsigned events, Action action) {
    ActionId id = nextId_++;
    if (action) {
        targets_.push_back({id, events, std::move(action)});
    }
    return id;
}

void Control::removeTarget(ActionId id) {
    std::erase_if(targets_, [id](const Target& t) { return t.id == id; });
}

void Control::removeTargets(unsigned events) {
    std::erase_if(targets_, [events](const Target& t) { return (t.events & events) != 0; });
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (const auto& t : targets_) {
        all |= t.events;
    }
    return all;
}

bool Control::hasActionsForControlEvents(unsigned events) const { return (allControlEvents() & events) != 0; }

void Control::sendActionsForControlEvents(unsigned events) {
    std::vector<std::pair<ActionId, Action>> due;
    for (const auto& t : targets_) {
        if ((t.events & events) != 0) {
            due.emplace_back(t.id, t.action);
        }
    }
    auto keep = weak_from_this().lock();
    for (auto& [id, action] : due) {
        bool stillThere = std::any_of(targets_.begin(), targets_.end(), [id = id](const Target& t) { return t.id == id; });
        if (stillThere) {
            action(*this);
        }
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        stateDidChange();
    }
}

void Control::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        stateDidChange();
    }
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        stateDidChange();
    }
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) {
        s |= ControlState::Highlighted;
    }
    if (!enabled_) {
        s |= ControlState::Disabled;
    }
    if (selected_) {
        s |= ControlState::Selected;
    }
    return s;
}

void Control::performTap() {
    auto keep = weak_from_this().lock();
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

}  // namespace ui
