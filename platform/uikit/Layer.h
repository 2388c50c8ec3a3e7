#pragma once

#include "Color.h"
#include "Geometry.h"
#include "LayerAnimation.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The drawing properties of a view (the phone's CALayer) and the animations added to it.
class Layer {
public:
    Layer();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    const std::optional<Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color) { borderColor_ = std::move(color); }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color) { shadowColor_ = std::move(color); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { shadowRadius_ = radius; }
    // Timing of the layer's animations (pausing sets speed 0 and a time offset).
    double speed() const { return speed_; }
    void setSpeed(double speed) { speed_ = speed; }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double offset) { timeOffset_ = offset; }
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }

    // Adds `animation` under `key`, replacing one under the same (non-empty) key. An animation removed
    // on completion is dropped after its total duration on the run loop's clock.
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
    LayerAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

private:
    struct Animations;

    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
    bool masksToBounds_ = false;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -3};
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    double speed_ = 1;
    double timeOffset_ = 0;
    double beginTime_ = 0;
    std::shared_ptr<Animations> animations_;
};

}  // namespace ui
