#pragma once

#include "MotionEffect.h"

#include <string>

namespace ui {

// Moves one key path between two relative values along one tilt axis.
class InterpolatingMotionEffect : public MotionEffect {
public:
    enum class Type { TiltAlongHorizontalAxis, TiltAlongVerticalAxis };

    InterpolatingMotionEffect(std::string keyPath, Type type) : keyPath_(std::move(keyPath)), type_(type) {}
    std::string className() const override { return "InterpolatingMotionEffect"; }

    const std::string& keyPath() const { return keyPath_; }
    Type type() const { return type_; }
    double minimumRelativeValue() const { return minimum_; }
    void setMinimumRelativeValue(double value) { minimum_ = value; }
    double maximumRelativeValue() const { return maximum_; }
    void setMaximumRelativeValue(double value) { maximum_ = value; }

private:
    std::string keyPath_;
    Type type_;
    double minimum_ = 0;
    double maximum_ = 0;
};

}  // namespace ui
