#include "Animator.h"

#include "View.h"

#include "Timer.h"

#include <algorithm>

namespace ui {

namespace {

struct AnimatorState {
    bool enabled = true;
    std::shared_ptr<Animator::Capture> capture;
    // The timers of the completions scheduled so far; a fired one invalidates itself.
    std::vector<std::weak_ptr<fnd::Timer>> completions;
};

// The animation state of the main thread's interface (views are used on the main thread only).
AnimatorState& state() {
    static AnimatorState instance;
    return instance;
}

void completeLater(double seconds, std::function<void(bool)> completion) {
    if (!completion) {
        return;
    }
    std::vector<std::weak_ptr<fnd::Timer>>& timers = state().completions;
    std::erase_if(timers, [](const std::weak_ptr<fnd::Timer>& weak) {
        auto timer = weak.lock();
        return !timer || !timer->isValid();
    });
    timers.push_back(fnd::Timer::schedule(seconds < 0 ? 0 : seconds, false,
                                          [completion = std::move(completion)](fnd::Timer&) { completion(true); }));
}

}  // namespace

void Animator::Capture::remember() {
    if (remembered_ || !container_) {
        return;
    }
    remembered_ = true;
    std::vector<View*> pending{container_.get()};
    while (!pending.empty()) {
        View* view = pending.back();
        pending.pop_back();
        states_.push_back({view->shared(), view->bounds(), view->center(), view->transform(), view->alpha(),
                           view->isHidden(), view->backgroundColor()});
        for (const auto& sub : view->subviews()) {
            pending.push_back(sub.get());
        }
    }
}

void Animator::Capture::complete(bool restore, double seconds) {
    if (restore) {
        for (const ViewState& s : states_) {
            if (auto view = s.view.lock()) {
                view->setBounds(s.bounds);
                view->setCenter(s.center);
                view->setTransform(s.transform);
                view->setAlpha(s.alpha);
                view->setHidden(s.hidden);
                view->setBackgroundColor(s.backgroundColor);
            }
        }
    }
    auto completions = std::move(completions_);
    completions_.clear();
    for (auto& completion : completions) {
        completeLater(seconds, std::move(completion));
    }
}

void Animator::animate(double duration, double delay, unsigned, const std::function<void()>& animations,
                       std::function<void(bool)> completion) {
    AnimatorState& s = state();
    if (s.capture) {
        s.capture->remember();
        if (animations) {
            animations();
        }
        s.capture->duration_ = std::max(s.capture->duration_, delay + duration);
        if (completion) {
            s.capture->completions_.push_back(std::move(completion));
        }
        return;
    }
    if (animations) {
        animations();
    }
    completeLater(s.enabled ? delay + duration : 0, std::move(completion));
}

void Animator::setEnabled(bool enabled) { state().enabled = enabled; }

bool Animator::isEnabled() { return state().enabled; }

std::optional<double> Animator::lastCompletionDate() {
    std::optional<double> last;
    for (const auto& weak : state().completions) {
        if (auto timer = weak.lock(); timer && timer->isValid()) {
            last = std::max(last.value_or(timer->fireDate()), timer->fireDate());
        }
    }
    return last;
}

void Animator::beginCapture(std::shared_ptr<Capture> capture) { state().capture = std::move(capture); }

void Animator::endCapture() { state().capture.reset(); }

}  // namespace ui
