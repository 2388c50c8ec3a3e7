#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// An animation added to a layer (the phone's CAAnimation): recorded with its key path, timing and
// values; nothing is interpolated. A layer drops an animation that is removed on completion once its
// duration (times its repeat count) has passed, and then calls didStop(true).
class LayerAnimation {
public:
    static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();
    static constexpr double kDefaultDuration = 0.25;

    virtual ~LayerAnimation() = default;
    virtual std::string className() const { return "LayerAnimation"; }

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    // 0 means the default of 0.25 seconds.
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    double effectiveDuration() const { return duration_ > 0 ? duration_ : kDefaultDuration; }
    double repeatCount() const { return repeatCount_; }
    void setRepeatCount(double count) { repeatCount_ = count; }
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool value) { autoreverses_ = value; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool value) { removedOnCompletion_ = value; }
    // "linear", "easeIn", "easeOut", "easeInEaseOut" or "default".
    const std::string& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::string name) { timingFunction_ = std::move(name); }
    // "removed", "forwards", "backwards" or "both".
    const std::string& fillMode() const { return fillMode_; }
    void setFillMode(std::string mode) { fillMode_ = std::move(mode); }
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) { beginTime_ = time; }
    // Called when the layer drops the animation: true after it ran its time, false when removed early.
    std::function<void(bool finished)> didStop;

    // Seconds from adding to the end (infinite for endless repeats).
    double totalDuration() const;

private:
    std::string keyPath_;
    double duration_ = 0;
    double repeatCount_ = 0;
    bool autoreverses_ = false;
    bool removedOnCompletion_ = true;
    std::string timingFunction_ = "default";
    std::string fillMode_ = "removed";
    double beginTime_ = 0;
};

}  // namespace ui
