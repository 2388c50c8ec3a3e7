#pragma once

#include "LayerAnimation.h"

#include <optional>
#include <string>

namespace ui {

// One value to another (the phone's CABasicAnimation) of a numeric key path.
class BasicAnimation : public LayerAnimation {
public:
    explicit BasicAnimation(std::string keyPath = {}) { setKeyPath(std::move(keyPath)); }
    std::string className() const override { return "BasicAnimation"; }
    std::optional<double> fromValue;
    std::optional<double> toValue;
    std::optional<double> byValue;
};

}  // namespace ui
