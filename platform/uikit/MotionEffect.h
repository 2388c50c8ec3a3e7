#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

// A change of a view's property with the device's tilt (the phone's UIMotionEffect); recorded only.
class MotionEffect {
public:
    virtual ~MotionEffect() = default;
    virtual std::string className() const { return "MotionEffect"; }
};

}  // namespace ui
