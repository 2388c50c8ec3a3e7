#pragma once

#include "View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ui {

// Control events (bits, the phone's UIControlEvents).
namespace ControlEvent {
constexpr unsigned TouchDown = 1u << 0;
constexpr unsigned TouchDownRepeat = 1u << 1;
constexpr unsigned TouchDragInside = 1u << 2;
constexpr unsigned TouchDragOutside = 1u << 3;
constexpr unsigned TouchDragEnter = 1u << 4;
constexpr unsigned TouchDragExit = 1u << 5;
constexpr unsigned TouchUpInside = 1u << 6;
constexpr unsigned TouchUpOutside = 1u << 7;
constexpr unsigned TouchCancel = 1u << 8;
constexpr unsigned ValueChanged = 1u << 12;
constexpr unsigned EditingDidBegin = 1u << 16;
constexpr unsigned EditingChanged = 1u << 17;
constexpr unsigned EditingDidEnd = 1u << 18;
constexpr unsigned EditingDidEndOnExit = 1u << 19;
constexpr unsigned AllTouchEvents = 0x00000FFFu;
constexpr unsigned AllEditingEvents = 0x000F0000u;
constexpr unsigned AllEvents = 0xFFFFFFFFu;
}  // namespace ControlEvent

// Control states (bits, the phone's UIControlState); Normal is 0.
namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1u << 0;
constexpr unsigned Disabled = 1u << 1;
constexpr unsigned Selected = 1u << 2;
}  // namespace ControlState

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that sends actions for events (the phone's UIControl). Target-action is one function per
// registration; actions run in the order they were added. An action that needs its screen captures
// it by plain pointer: the screen owns the control through its view.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using ActionId = std::uint64_t;

    using View::View;
    std::string className() const override { return "Control"; }

    // Adds `action` for the ControlEvent bits in `events`; the id removes it again.
    ActionId addTarget(unsigned events, Action action);
    void removeTarget(ActionId id);
    // Removes every action registered for any of `events`.
    void removeTargets(unsigned events);
    // The union of the events that have actions.
    unsigned allControlEvents() const;
    bool hasActionsForControlEvents(unsigned events) const;
    // Runs the actions registered for any of `events`.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    // ControlState bits of the three flags.
    unsigned state() const;
    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontal_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment) { horizontal_ = alignment; }
    ContentVerticalAlignment contentVerticalAlignment() const { return vertical_; }
    void setContentVerticalAlignment(ContentVerticalAlignment alignment) { vertical_ = alignment; }

    // What a person's tap does: touch down (highlighted), then touch up inside. Controls with their
    // own response (switches, check boxes) extend it.
    virtual void performTap();

protected:
    // Called when enabled, selected or highlighted changed.
    virtual void stateDidChange() {}

private:
    struct Target {
        ActionId id;
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    ActionId nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    ContentHorizontalAlignment horizontal_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vertical_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
