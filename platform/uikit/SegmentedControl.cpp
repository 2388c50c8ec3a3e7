#include "SegmentedControl.h"

#include <algorithm>

namespace ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles) : Control(Rect{}) {
    for (auto& title : titles) {
        segments_.push_back({std::move(title), nullptr, true, 0});
    }
    setFrame({0, 0, std::max(1.0, 60.0 * static_cast<double>(segments_.size())), 29});
}

void SegmentedControl::setSelectedSegmentIndex(int index) { selected_ = valid(index) ? index : kNoSegment; }

void SegmentedControl::insertSegmentWithTitle(std::string title, int index, bool) {
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{std::move(title), nullptr, true, 0});
    if (selected_ >= index) {
        ++selected_;
    }
}

void SegmentedControl::insertSegmentWithImage(ImagePtr image, int index, bool) {
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{{}, std::move(image), true, 0});
    if (selected_ >= index) {
        ++selected_;
    }
}

void SegmentedControl::removeSegmentAtIndex(int index, bool) {
    if (!valid(index)) {
        return;
    }
    segments_.erase(segments_.begin() + index);
    if (selected_ == index) {
        selected_ = kNoSegment;
    } else if (selected_ > index) {
        --selected_;
    }
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const {
    return valid(index) ? segments_[static_cast<std::size_t>(index)].title : std::string{};
}

void SegmentedControl::setTitle(std::string title, int segment) {
    if (valid(segment)) {
        segments_[static_cast<std::size_t>(segment)].title = std::move(title);
    }
}

ImagePtr SegmentedControl::imageForSegmentAtIndex(int index) const {
    return valid(index) ? segments_[static_cast<std::size_t>(index)].image : nullptr;
}

void SegmentedControl::setImage(ImagePtr image, int segment) {
    if (valid(segment)) {
        segments_[static_cast<std::size_t>(segment)].image = std::move(image);
    }
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int index) const {
    return valid(index) && segments_[static_cast<std::size_t>(index)].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int segment) {
    if (valid(segment)) {
        segments_[static_cast<std::size_t>(segment)].enabled = enabled;
    }
}

double SegmentedControl::widthForSegmentAtIndex(int index) const {
    return valid(index) ? segments_[static_cast<std::size_t>(index)].width : 0;
}

void SegmentedControl::setWidth(double width, int segment) {
    if (valid(segment)) {
        segments_[static_cast<std::size_t>(segment)].width = width;
    }
}

bool SegmentedControl::tapSegment(int index) {
    if (!isEnabled() || !isEnabledForSegmentAtIndex(index)) {
        return false;
    }
    auto keep = weak_from_this().lock();
    sendActionsForControlEvents(ControlEvent::TouchDown);
    if (momentary_) {
        selected_ = index;
        sendActionsForControlEvents(ControlEvent::ValueChanged);
        selected_ = kNoSegment;
    } else if (selected_ != index) {
        selected_ = index;
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
    return true;
}

}  // namespace ui
