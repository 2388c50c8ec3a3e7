#include "ModalAnimation.h"

#include "CCAddition.h"

#include "ImageView.h"
#include "TransitionContext.h"
#include "ViewController.h"

#include "Log.h"

namespace {

const ui::Transform kShrunk = ui::Transform::scale(0.9, 0.9);

// An image view showing a picture of `view`, in `frame`.
std::shared_ptr<ui::ImageView> snapshotOf(const ui::View& view, ui::Rect frame) {
    auto snapshot = std::make_shared<ui::ImageView>(frame);
    snapshot->setImage(CCAddition::snapshotImage(view));
    return snapshot;
}

}  // namespace

double ModalAnimation::transitionDuration(ui::TransitionContext&) { return 0.5; }

void ModalAnimation::animateTransition(ui::TransitionContext& context) {
    if (type_ == kPresent) {
        present(context);
    } else if (type_ == kDismiss) {
        dismiss(context);
    }
}

void ModalAnimation::present(ui::TransitionContext& context) {
    ui::View& container = context.containerView();
    container.setBackgroundColor(ui::Color::blackColor());
    ui::ViewPtr from = context.viewForKey(ui::TransitionContext::Key::From);
    ui::ViewPtr to = context.viewForKey(ui::TransitionContext::Key::To);
    ui::Rect final = context.finalFrameForViewController(*context.viewControllerForKey(ui::TransitionContext::Key::To));

    from->setAlpha(1);
    to->setFrame(final.offsetBy(final.width(), 0));
    container.addSubview(to);
    auto snapshot = snapshotOf(*from, from->frame());
    snapshot->setAlpha(1);
    container.insertSubviewAbove(snapshot, *from);

    ui::View::animate(
        transitionDuration(context),
        [&] {
            from->setAlpha(0.1);
            from->setTransform(kShrunk);
            to->setFrame(final);
            snapshot->setAlpha(0.1);
            snapshot->setTransform(kShrunk);
        },
        [&context, from, snapshot](bool) {
            from->setTransform(ui::Transform::identity());
            from->setAlpha(1);
            from->setHidden(false);
            snapshot->removeFromSuperview();
            context.completeTransition(!context.transitionWasCancelled());
        });
}

void ModalAnimation::dismiss(ui::TransitionContext& context) {
    ui::View& container = context.containerView();
    container.setBackgroundColor(ui::Color::blackColor());
    ui::ViewPtr from = context.viewForKey(ui::TransitionContext::Key::From);
    ui::ViewPtr to = context.viewForKey(ui::TransitionContext::Key::To);
    ui::Rect final = context.finalFrameForViewController(*context.viewControllerForKey(ui::TransitionContext::Key::To));

    to->setFrame(final);
    container.addSubview(to);
    auto snapshot = snapshotOf(*to, to->frame());
    container.insertSubviewBelow(snapshot, *from);
    to->setHidden(true);
    snapshot->setAlpha(0.1);
    snapshot->setTransform(kShrunk);

    ui::Rect start = from->frame();
    ui::View::animate(
        transitionDuration(context),
        [&] {
            from->setFrame(start.offsetBy(start.width(), 0));
            snapshot->setAlpha(1);
            snapshot->setTransform(ui::Transform::identity());
        },
        [&context, from, to, final, snapshot](bool) {
            bool cancelled = context.transitionWasCancelled();
            if (cancelled) {
                to->setFrame(final);
                to->setTransform(ui::Transform::identity());
                to->setHidden(false);
            } else {
                from->removeFromSuperview();
                to->setHidden(false);
            }
            // Also after a cancel: a picture left behind the presented screen would pile up with
            // every cancelled pan.
            snapshot->removeFromSuperview();
            fnd::Log::debug(cancelled ? "cancel" : "complete");
            context.completeTransition(!cancelled);
        });
}
