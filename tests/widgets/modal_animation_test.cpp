#include "widget_test.h"

#include "ModalAnimation.h"

#include "ImageView.h"
#include "PercentDrivenInteractiveTransition.h"
#include "PresentationContainerView.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "TransitionContext.h"
#include "ViewControllerTransitioningDelegate.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace widgets::testing {
namespace {

using ::testing::ElementsAre;

// The root controller's part in the transition: the transitioning delegate that hands out the
// transition object with its type, and the left-edge pan that drives a dismissal.
class RootScreen : public ui::ViewController, public ui::ViewControllerTransitioningDelegate {
public:
    std::shared_ptr<ui::AnimatedTransitioning> animationControllerForPresentedController(ui::ViewController&,
                                                                                         ui::ViewController&,
                                                                                         ui::ViewController&) override {
        modalAnimation->setType(ModalAnimation::kPresent);
        return modalAnimation;
    }
    std::shared_ptr<ui::AnimatedTransitioning> animationControllerForDismissedController(ui::ViewController&) override {
        modalAnimation->setType(ModalAnimation::kDismiss);
        return modalAnimation;
    }
    std::shared_ptr<ui::InteractiveTransitioning> interactionControllerForDismissal(ui::AnimatedTransitioning&) override {
        return interactivePopTransition;
    }

    void present(std::function<void()> completion) {
        presented = std::make_shared<ui::ViewController>();
        presented->setTransitioningDelegate(this);
        auto edge = std::make_shared<ui::ScreenEdgePanGestureRecognizer>(
            [this](ui::GestureRecognizer& recognizer) { handlePopRecognizer(static_cast<ui::PanGestureRecognizer&>(recognizer)); });
        edge->setEdges(ui::RectEdge::Left);
        presented->view()->addGestureRecognizer(edge);
        presentViewController(presented, true, std::move(completion));
    }

    void handlePopRecognizer(ui::PanGestureRecognizer& pan) {
        double progress = std::clamp(pan.translationInView(view().get()).x / view()->bounds().width(), 0.0, 1.0);
        progresses.push_back(progress);
        switch (pan.state()) {
        case ui::GestureRecognizer::State::Began:
            interactivePopTransition = std::make_shared<ui::PercentDrivenInteractiveTransition>();
            dismissViewControllerAnimated(true);
            break;
        case ui::GestureRecognizer::State::Changed: interactivePopTransition->updateInteractiveTransition(progress); break;
        case ui::GestureRecognizer::State::Ended:
        case ui::GestureRecognizer::State::Cancelled:
            if (progress > 0.5) {
                interactivePopTransition->finishInteractiveTransition();
            } else {
                interactivePopTransition->cancelInteractiveTransition();
            }
            interactivePopTransition.reset();
            break;
        default: break;
        }
    }

    std::shared_ptr<ModalAnimation> modalAnimation = std::make_shared<ModalAnimation>();
    std::shared_ptr<ui::PercentDrivenInteractiveTransition> interactivePopTransition;
    std::shared_ptr<ui::ViewController> presented;
    std::vector<double> progresses;
};

class ModalAnimationTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        root = std::make_shared<RootScreen>();
        show(root);
    }

    void presentAndSettle() {
        root->present({});
        driver.advance(0.5);
    }

    ui::View& container() const {
        for (const auto& view : window->subviews()) {
            if (dynamic_cast<ui::PresentationContainerView*>(view.get()) != nullptr) {
                return *view;
            }
        }
        throw std::logic_error("nothing is presented");
    }

    std::size_t snapshotsIn(const ui::View& view) const {
        return static_cast<std::size_t>(std::count_if(view.subviews().begin(), view.subviews().end(), [](const ui::ViewPtr& v) {
            return dynamic_cast<ui::ImageView*>(v.get()) != nullptr;
        }));
    }

    std::shared_ptr<RootScreen> root;
};

TEST_F(ModalAnimationTest, ThePresentedScreenSlidesInWhileTheScreenBelowShrinksAndFades) {
    bool presented = false;
    root->present([&] { presented = true; });
    ui::View& box = container();
    ui::ViewPtr from = root->view();
    ui::ViewPtr to = root->presented->view();
    EXPECT_EQ(box.backgroundColor(), ui::Color::blackColor());
    EXPECT_EQ(to->frame(), window->bounds());
    EXPECT_EQ(from->alpha(), 0.1);
    EXPECT_EQ(from->transform(), ui::Transform::scale(0.9, 0.9));
    ASSERT_EQ(box.subviews().size(), 3u);
    EXPECT_EQ(box.subviews()[0], from);
    auto* snapshot = dynamic_cast<ui::ImageView*>(box.subviews()[1].get());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->alpha(), 0.1);
    EXPECT_EQ(snapshot->image()->size(), from->bounds().size);
    EXPECT_EQ(box.subviews()[2], to);

    driver.advance(0.49);
    EXPECT_FALSE(presented);
    driver.advance(0.01);
    EXPECT_TRUE(presented);
    EXPECT_TRUE(from->transform().isIdentity());
    EXPECT_EQ(from->alpha(), 1);
    EXPECT_EQ(snapshotsIn(container()), 0u);
    EXPECT_EQ(root->modalAnimation->type(), ModalAnimation::kPresent);
}

TEST_F(ModalAnimationTest, ADismissalWithoutAPanSlidesOutByItselfInHalfASecond) {
    presentAndSettle();
    bool dismissed = false;
    root->presented->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_EQ(root->modalAnimation->type(), ModalAnimation::kDismiss);
    EXPECT_EQ(root->presented->view()->frame().x(), 320);
    EXPECT_TRUE(root->view()->isHidden());
    driver.advance(0.49);
    EXPECT_FALSE(dismissed);
    driver.advance(0.01);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(root->view()->superview(), window.get());
    EXPECT_FALSE(root->view()->isHidden());
    EXPECT_EQ(root->presented->view()->superview(), nullptr);
}

TEST_F(ModalAnimationTest, APanReleasedAtHalfTheWidthOrLessSlidesTheScreenBackAndLeavesNothingBehind) {
    presentAndSettle();
    driver.swipeFromLeftEdge({0.1, 0.3, 0.5});
    EXPECT_THAT(root->progresses, ElementsAre(0.1, 0.3, 0.5));
    EXPECT_EQ(root->interactivePopTransition, nullptr);
    driver.advance(0.5);
    EXPECT_EQ(root->presentedViewController(), root->presented.get());
    EXPECT_EQ(root->presented->view()->frame().x(), 0);
    EXPECT_EQ(snapshotsIn(container()), 0u);
    EXPECT_FALSE(root->view()->isHidden());
    EXPECT_TRUE(root->view()->transform().isIdentity());
    EXPECT_EQ(root->view()->frame(), window->bounds());
}

TEST_F(ModalAnimationTest, APanEndingBeyondHalfTheWidthDismisses) {
    presentAndSettle();
    driver.swipeFromLeftEdge({0.2, 0.6, 0.8});
    driver.advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(root->view()->isHidden());
    EXPECT_EQ(root->view()->superview(), window.get());
}

TEST_F(ModalAnimationTest, APanToTheLeftCountsAsNoProgressAndCancels) {
    presentAndSettle();
    auto& edge = static_cast<ui::ScreenEdgePanGestureRecognizer&>(*root->presented->view()->gestureRecognizers().front());
    edge.firePan(ui::GestureRecognizer::State::Began, {10, 300}, {0, 0});
    edge.firePan(ui::GestureRecognizer::State::Changed, {0, 300}, {-40, 0});
    edge.firePan(ui::GestureRecognizer::State::Ended, {0, 300}, {-80, 0});
    EXPECT_THAT(root->progresses, ElementsAre(0, 0, 0));
    driver.advance(0.5);
    EXPECT_EQ(root->presentedViewController(), root->presented.get());
}

}  // namespace
}  // namespace widgets::testing
