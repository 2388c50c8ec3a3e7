#include "Layer.h"

#include "Timer.h"

namespace ui {

struct Layer::Animations {
    std::vector<std::pair<std::string, std::shared_ptr<LayerAnimation>>> entries;
    std::vector<std::shared_ptr<fnd::Timer>> timers;
};

Layer::Layer() : animations_(std::make_shared<Animations>()) {}

Layer::~Layer() {
    for (auto& timer : animations_->timers) {
        timer->invalidate();
    }
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key) {
    if (!animation) {
        return;
    }
    if (!key.empty()) {
        removeAnimationForKey(key);
    }
    animations_->entries.emplace_back(key, animation);
    double total = animation->totalDuration();
    if (!animation->isRemovedOnCompletion() || total == LayerAnimation::kRepeatForever) {
        return;
    }
    std::weak_ptr<Animations> weakAnimations = animations_;
    std::weak_ptr<LayerAnimation> weakAnimation = animation;
    auto timer = fnd::Timer::schedule(total, false, [weakAnimations, weakAnimation](fnd::Timer& fired) {
        auto animations = weakAnimations.lock();
        auto finished = weakAnimation.lock();
        if (!animations) {
            return;
        }
        std::erase_if(animations->timers, [&](const auto& t) { return t.get() == &fired; });
        if (!finished) {
            return;
        }
        auto before = animations->entries.size();
        std::erase_if(animations->entries, [&](const auto& entry) { return entry.second == finished; });
        if (animations->entries.size() != before && finished->didStop) {
            finished->didStop(true);
        }
    });
    animations_->timers.push_back(std::move(timer));
}

LayerAnimation* Layer::animationForKey(const std::string& key) const {
    for (const auto& [entryKey, animation] : animations_->entries) {
        if (entryKey == key) {
            return animation.get();
        }
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : animations_->entries) {
        if (!entry.first.empty()) {
            keys.push_back(entry.first);
        }
    }
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
    std::vector<std::shared_ptr<LayerAnimation>> removed;
    std::erase_if(animations_->entries, [&](const auto& entry) {
        if (entry.first == key) {
            removed.push_back(entry.second);
            return true;
        }
        return false;
    });
    for (auto& animation : removed) {
        if (animation->didStop) {
            animation->didStop(false);
        }
    }
}

void Layer::removeAllAnimations() {
    auto removed = std::move(animations_->entries);
    animations_->entries.clear();
    for (auto& entry : removed) {
        if (entry.second->didStop) {
            entry.second->didStop(false);
        }
    }
}

}  // namespace ui
