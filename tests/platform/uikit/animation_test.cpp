#include "ui_test_support.h"

#include "KeyframeAnimation.h"
#include "PercentDrivenInteractiveTransition.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "TransitionContext.h"
#include "ViewControllerTransitioningDelegate.h"
#include "sample_screens.h"

#include <gmock/gmock.h>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(UiTest, AnimationsSetTheirEndValuesAtOnceAndCompleteAfterTheirTime) {
    auto view = std::make_shared<View>(Rect{0, 0, 100, 100});
    std::vector<bool> finished;
    View::animate(0.3, [&] {
        view->setAlpha(0.2);
        view->setFrame({50, 0, 100, 100});
    }, [&](bool done) { finished.push_back(done); });
    View::animate(0.25, 0.1, AnimationOption::CurveLinear, [&] { view->setTransform(Transform::scale(0.8, 0.8)); },
                  [&](bool done) { finished.push_back(done); });
    EXPECT_EQ(view->alpha(), 0.2);
    EXPECT_EQ(view->frame().x(), 60);  // 80 wide after the scale about its centre at x 100
    driver.advance(0.29);
    EXPECT_TRUE(finished.empty());
    driver.advance(0.01);
    EXPECT_THAT(finished, ElementsAre(true));
    driver.advance(0.05);
    EXPECT_THAT(finished, ElementsAre(true, true));
}

TEST_F(UiTest, KeyframeAnimationsAreRecordedUntilTheyEnd) {
    auto label = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto pop = std::make_shared<KeyframeAnimation>("transform.scale");
    pop->values = {0.8, 1.0, 1.05};
    pop->keyTimes = {0, 0.6, 0.9, 1.1};
    pop->setDuration(0.5);
    std::vector<bool> stopped;
    pop->didStop = [&](bool done) { stopped.push_back(done); };
    label->layer().addAnimation(pop, "SHOW");
    auto* recorded = dynamic_cast<KeyframeAnimation*>(label->layer().animationForKey("SHOW"));
    ASSERT_NE(recorded, nullptr);
    EXPECT_THAT(recorded->values, ElementsAre(0.8, 1.0, 1.05));
    driver.advance(0.5);
    EXPECT_EQ(label->layer().animationForKey("SHOW"), nullptr);
    EXPECT_THAT(stopped, ElementsAre(true));

    auto again = std::make_shared<KeyframeAnimation>("transform.scale");
    again->didStop = [&](bool done) { stopped.push_back(done); };
    label->layer().addAnimation(again, "SHOW");
    label->layer().removeAnimationForKey("SHOW");
    driver.advance(1);
    EXPECT_THAT(stopped, ElementsAre(true, false));
}

// The slide-in presentation and slide-out dismissal with a left-edge pan, written as the
// application's transition object and root controller do.
class SlideAnimation : public AnimatedTransitioning {
public:
    bool presenting = true;
    double transitionDuration(TransitionContext&) override { return 0.5; }
    void animateTransition(TransitionContext& context) override {
        View& container = context.containerView();
        ViewPtr from = context.viewForKey(TransitionContext::Key::From);
        ViewPtr to = context.viewForKey(TransitionContext::Key::To);
        Rect final = context.finalFrameForViewController(*context.viewControllerForKey(TransitionContext::Key::To));
        if (presenting) {
            to->setFrame(final.offsetBy(final.width(), 0));
            container.addSubview(to);
            View::animate(0.5, [&] {
                from->setAlpha(0.1);
                to->setFrame(final);
            }, [&context, from](bool) {
                from->setAlpha(1);
                context.completeTransition(!context.transitionWasCancelled());
            });
            return;
        }
        to->setFrame(final);
        container.insertSubviewBelow(to, *from);
        Rect start = from->frame();
        View::animate(0.5, [&] { from->setFrame(start.offsetBy(start.width(), 0)); },
                      [&context, from](bool) {
                          if (!context.transitionWasCancelled()) {
                              from->removeFromSuperview();
                          }
                          context.completeTransition(!context.transitionWasCancelled());
                      });
    }
};

class SlidingRoot : public RecordingScreen, public ViewControllerTransitioningDelegate {
public:
    explicit SlidingRoot(std::vector<std::string>* log) : RecordingScreen("根", log) {}

    std::shared_ptr<AnimatedTransitioning> animationControllerForPresentedController(ViewController&, ViewController&,
                                                                                     ViewController&) override {
        animation->presenting = true;
        return animation;
    }
    std::shared_ptr<AnimatedTransitioning> animationControllerForDismissedController(ViewController&) override {
        animation->presenting = false;
        return animation;
    }
    std::shared_ptr<InteractiveTransitioning> interactionControllerForDismissal(AnimatedTransitioning&) override {
        return interactive;
    }

    void present() {
        auto screen = std::make_shared<RecordingScreen>("分享", log());
        screen->setTransitioningDelegate(this);
        auto edge = std::make_shared<ScreenEdgePanGestureRecognizer>([this](GestureRecognizer& r) { handlePan(r); });
        edge->setEdges(RectEdge::Left);
        screen->view()->addGestureRecognizer(edge);
        presented = screen;
        presentViewController(screen, true, [this] { record("presented"); });
    }

    void handlePan(GestureRecognizer& recognizer) {
        auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
        double progress = std::clamp(pan.translationInView(view().get()).x / view()->bounds().width(), 0.0, 1.0);
        switch (recognizer.state()) {
        case GestureRecognizer::State::Began:
            interactive = std::make_shared<PercentDrivenInteractiveTransition>();
            dismissViewControllerAnimated(true, [this] { record("dismissed"); });
            break;
        case GestureRecognizer::State::Changed: interactive->updateInteractiveTransition(progress); break;
        case GestureRecognizer::State::Ended:
        case GestureRecognizer::State::Cancelled:
            if (progress > 0.5) {
                interactive->finishInteractiveTransition();
            } else {
                interactive->cancelInteractiveTransition();
            }
            interactive.reset();
            break;
        default: break;
        }
    }

    std::vector<std::string>* log() { return log_; }
    std::shared_ptr<SlideAnimation> animation = std::make_shared<SlideAnimation>();
    std::shared_ptr<PercentDrivenInteractiveTransition> interactive;
    std::shared_ptr<ViewController> presented;
    std::vector<std::string>* log_ = nullptr;
};

class CustomTransitionTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<SlidingRoot>(&log);
        root->log_ = &log;
        show(root);
        root->present();
        log.clear();
    }
    std::vector<std::string> log;
    std::shared_ptr<SlidingRoot> root;
};

TEST_F(CustomTransitionTest, APresentationEndsWhenItsAnimationEnds) {
    EXPECT_TRUE(root->presented->isBeingPresented());
    EXPECT_EQ(root->presented->view()->frame().x(), 0);  // the end value at once
    driver.advance(0.49);
    EXPECT_TRUE(log.empty());
    driver.advance(0.01);
    EXPECT_THAT(log, ElementsAre("分享 didAppear", "根 didDisappear", "根 presented"));
    EXPECT_EQ(root->view()->alpha(), 1);
    EXPECT_FALSE(root->presented->isBeingPresented());
}

TEST_F(CustomTransitionTest, APanReleasedAtHalfTheWidthOrLessCancelsTheDismissal) {
    driver.advance(0.5);
    log.clear();
    driver.swipeFromLeftEdge({0.1, 0.3, 0.5});
    EXPECT_TRUE(root->presented->isBeingDismissed());
    driver.advance(0.5);
    EXPECT_EQ(root->presentedViewController(), root->presented.get());
    EXPECT_FALSE(root->presented->isBeingDismissed());
    EXPECT_EQ(root->presented->view()->frame().x(), 0);  // slid back into place
    EXPECT_THAT(log, ElementsAre("分享 willDisappear", "根 willAppear", "分享 willAppear", "分享 didAppear",
                                 "根 willDisappear", "根 didDisappear"));
    EXPECT_TRUE(driver.screen().find("(nothing on screen)") != std::string::npos);
}

TEST_F(CustomTransitionTest, APanEndingBeyondHalfTheWidthDismisses) {
    driver.advance(0.5);
    log.clear();
    driver.swipeFromLeftEdge({0.2, 0.6, 0.8});
    EXPECT_EQ(root->presentedViewController(), root->presented.get());
    driver.advance(0.19);  // the rest of the animation: the 40 % after the last update, of 0.5 seconds
    EXPECT_EQ(root->presentedViewController(), root->presented.get());
    driver.advance(0.01);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_THAT(log, ElementsAre("分享 willDisappear", "根 willAppear", "分享 didDisappear", "根 didAppear", "根 dismissed"));
}

TEST_F(CustomTransitionTest, ADismissalWithoutAPanAnimatesByItself) {
    driver.advance(0.5);
    root->presented->dismissViewControllerAnimated(true, [&] { log.push_back("done"); });
    driver.advance(0.49);
    EXPECT_EQ(root->presentedViewController(), root->presented.get());
    driver.advance(0.01);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(log.back(), "done");
    EXPECT_EQ(root->view()->superview(), window.get());
}

}  // namespace
}  // namespace ui::testing
