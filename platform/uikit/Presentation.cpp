#include "Presentation.h"

#include "AnimatedTransitioning.h"
#include "InteractiveTransitioning.h"
#include "PresentationContainerView.h"
#include "TransitionContext.h"
#include "UiLog.h"
#include "ViewController.h"
#include "ViewControllerTransitioningDelegate.h"
#include "Window.h"

#include "RunLoop.h"
#include "Timer.h"

#include <algorithm>

namespace ui {

namespace {

// Where a view lives when no transition borrows it.
struct Home {
    std::weak_ptr<View> superview;
    std::size_t index = 0;
};

Home homeOf(View& view) {
    Home home;
    if (View* parent = view.superview()) {
        home.superview = parent->shared();
        const auto& siblings = parent->subviews();
        auto at = std::find_if(siblings.begin(), siblings.end(), [&](const ViewPtr& v) { return v.get() == &view; });
        home.index = static_cast<std::size_t>(at - siblings.begin());
    }
    return home;
}

void returnHome(const ViewPtr& view, const Home& home) {
    auto parent = home.superview.lock();
    if (!parent || view->superview() == parent.get()) {
        return;
    }
    parent->insertSubview(view, home.index);
}

void runNextPass(std::function<void()> fn) {
    if (!fn) {
        return;
    }
    fnd::Timer::schedule(0, false, [fn = std::move(fn)](fnd::Timer&) { fn(); });
}

// Keeps a finished transition's objects alive until the current call stack has unwound.
void releaseLater(std::shared_ptr<TransitionContext> context, std::shared_ptr<InteractiveTransitioning> interaction) {
    fnd::RunLoop::current().post([context = std::move(context), interaction = std::move(interaction)] {});
}

ViewController& topLevel(ViewController& controller) {
    ViewController* top = &controller;
    while (top->parentViewController() != nullptr) {
        top = top->parentViewController();
    }
    return *top;
}

}  // namespace

void Presentation::present(ViewController& source, std::shared_ptr<ViewController> controller, bool animated,
                           std::function<void()> completion) {
    if (!controller) {
        return;
    }
    ViewController& host = topLevel(source);
    if (host.presented_) {
        warn("attempt to present " + controller->className() + " on " + host.className() +
             " which is already presenting " + host.presented_->className());
        return;
    }
    Window* window = host.isViewLoaded() ? host.view_->window() : nullptr;
    if (window == nullptr) {
        warn("attempt to present " + controller->className() + " on " + host.className() +
             " whose view is not in a window");
        return;
    }
    if (controller->presenting_ != nullptr || controller->parentViewController() != nullptr) {
        warn("attempt to present " + controller->className() + " which is already shown elsewhere");
        return;
    }
    // The presented screen covers the one that has the keyboard: the keyboard goes with its focus.
    window->endEditing(true);
    auto hostShared = host.shared();
    auto container = std::make_shared<PresentationContainerView>(window->bounds(), *controller);
    window->addSubview(container);
    host.presented_ = controller;
    controller->presenting_ = &host;
    controller->presentationContainer_ = container;
    controller->beingPresented_ = true;

    controller->beginAppearanceTransition(true, animated);
    host.beginAppearanceTransition(false, animated);

    ViewControllerTransitioningDelegate* delegate = controller->transitioningDelegate_;
    std::shared_ptr<AnimatedTransitioning> animator =
        animated && delegate ? delegate->animationControllerForPresentedController(*controller, host, source) : nullptr;
    if (!animator) {
        controller->view()->setFrame(container->bounds());
        container->addSubview(controller->view());
        controller->beingPresented_ = false;
        controller->endAppearanceTransition();
        host.endAppearanceTransition();
        runNextPass(std::move(completion));
        return;
    }

    ViewPtr hostView = host.view_;
    Home hostHome = homeOf(*hostView);
    container->addSubview(hostView);
    std::weak_ptr<ViewController> weakPresented = controller;
    auto onComplete = [weakPresented, hostShared, hostView, hostHome, container,
                       completion = std::move(completion)](bool didComplete) {
        returnHome(hostView, hostHome);
        auto presented = weakPresented.lock();
        if (!presented) {
            return;
        }
        releaseLater(std::move(presented->transition_), std::move(presented->interaction_));
        presented->beingPresented_ = false;
        if (didComplete) {
            presented->endAppearanceTransition();
            hostShared->endAppearanceTransition();
            if (completion) {
                completion();
            }
            return;
        }
        container->removeFromSuperview();
        hostShared->presented_.reset();
        presented->presenting_ = nullptr;
        presented->presentationContainer_.reset();
        presented->beginAppearanceTransition(false, false);
        presented->endAppearanceTransition();
        hostShared->beginAppearanceTransition(true, false);
        hostShared->endAppearanceTransition();
    };
    controller->transition_ = std::make_shared<TransitionContext>(container, hostShared, controller, container->bounds(),
                                                                  animated, animator, std::move(onComplete));
    auto context = controller->transition_;
    controller->interaction_ = delegate->interactionControllerForPresentation(*animator);
    if (auto interaction = controller->interaction_) {
        interaction->startInteractiveTransition(*context);
    } else {
        animator->animateTransition(*context);
    }
}

void Presentation::dismiss(ViewController& source, bool animated, std::function<void()> completion) {
    ViewController& top = topLevel(source);
    ViewController* hostPointer = top.presented_ ? &top : top.presenting_;
    if (hostPointer == nullptr || !hostPointer->presented_) {
        return;
    }
    ViewController& host = *hostPointer;
    std::shared_ptr<ViewController> presented = host.presented_;
    if (presented->beingDismissed_) {
        return;
    }
    if (presented->presented_) {
        removeAll(*presented);
    }
    presented->beingDismissed_ = true;
    presented->beginAppearanceTransition(false, animated);
    host.beginAppearanceTransition(true, animated);
    auto hostShared = host.shared();

    auto finish = [](ViewController& h, const std::shared_ptr<ViewController>& p) {
        if (p->presentationContainer_) {
            p->presentationContainer_->removeFromSuperview();
        }
        h.presented_.reset();
        p->presenting_ = nullptr;
        p->presentationContainer_.reset();
        p->beingDismissed_ = false;
        p->endAppearanceTransition();
        h.endAppearanceTransition();
    };

    ViewControllerTransitioningDelegate* delegate = presented->transitioningDelegate_;
    std::shared_ptr<AnimatedTransitioning> animator =
        animated && delegate ? delegate->animationControllerForDismissedController(*presented) : nullptr;
    if (!animator || !presented->presentationContainer_) {
        finish(host, presented);
        runNextPass(std::move(completion));
        return;
    }

    ViewPtr hostView = host.view();
    Home hostHome = homeOf(*hostView);
    auto container = presented->presentationContainer_;
    std::weak_ptr<ViewController> weakPresented = presented;
    auto onComplete = [weakPresented, hostShared, hostView, hostHome, finish,
                       completion = std::move(completion)](bool didComplete) {
        returnHome(hostView, hostHome);
        auto presented = weakPresented.lock();
        if (!presented) {
            return;
        }
        releaseLater(std::move(presented->transition_), std::move(presented->interaction_));
        if (didComplete) {
            finish(*hostShared, presented);
            if (completion) {
                completion();
            }
            return;
        }
        presented->beingDismissed_ = false;
        if (presented->isViewLoaded() && presented->view()->superview() != presented->presentationContainer_.get()) {
            presented->presentationContainer_->addSubview(presented->view());
        }
        presented->beginAppearanceTransition(true, false);
        presented->endAppearanceTransition();
        hostShared->beginAppearanceTransition(false, false);
        hostShared->endAppearanceTransition();
    };
    presented->transition_ = std::make_shared<TransitionContext>(container, presented, hostShared, container->bounds(),
                                                                 animated, animator, std::move(onComplete));
    auto context = presented->transition_;
    presented->interaction_ = delegate->interactionControllerForDismissal(*animator);
    if (auto interaction = presented->interaction_) {
        interaction->startInteractiveTransition(*context);
    } else {
        animator->animateTransition(*context);
    }
}

void Presentation::removeAll(ViewController& root) {
    ViewController& top = topLevel(root);
    std::shared_ptr<ViewController> presented = top.presented_;
    if (!presented) {
        return;
    }
    removeAll(*presented);
    presented->beginAppearanceTransition(false, false);
    presented->endAppearanceTransition();
    if (presented->presentationContainer_) {
        presented->presentationContainer_->removeFromSuperview();
    }
    top.presented_.reset();
    presented->presenting_ = nullptr;
    presented->presentationContainer_.reset();
    presented->beingPresented_ = false;
    presented->beingDismissed_ = false;
}

}  // namespace ui
