#include "LayerAnimation.h"

namespace ui {

double LayerAnimation::totalDuration() const {
    double repeats = repeatCount_ > 0 ? repeatCount_ : 1;
    if (repeats == kRepeatForever) {
        return kRepeatForever;
    }
    return effectiveDuration() * repeats * (autoreverses_ ? 2 : 1);
}

}  // namespace ui
