#pragma once

#include "MotionEffect.h"

#include <memory>
#include <vector>

namespace ui {

// Several motion effects applied together.
class MotionEffectGroup : public MotionEffect {
public:
    std::string className() const override { return "MotionEffectGroup"; }
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return effects_; }
    void setMotionEffects(std::vector<std::shared_ptr<MotionEffect>> effects) { effects_ = std::move(effects); }

private:
    std::vector<std::shared_ptr<MotionEffect>> effects_;
};

}  // namespace ui
