#pragma once

#include "LayerAnimation.h"

#include <string>
#include <vector>

namespace ui {

// Several values at key times (the phone's CAKeyframeAnimation) of a numeric key path.
class KeyframeAnimation : public LayerAnimation {
public:
    explicit KeyframeAnimation(std::string keyPath = {}) { setKeyPath(std::move(keyPath)); }
    std::string className() const override { return "KeyframeAnimation"; }
    std::vector<double> values;
    std::vector<double> keyTimes;
    std::vector<std::string> timingFunctions;
    // "linear", "discrete", "paced", "cubic" or "cubicPaced".
    std::string calculationMode = "linear";
};

}  // namespace ui
