#include "View.h"

#include "Animator.h"
#include "GestureRecognizer.h"
#include "MotionEffect.h"
#include "ViewController.h"
#include "Window.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace ui {

View::View() = default;

View::View(Rect frame) { View::setFrame(frame); }

View::~View() {
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
    }
    for (auto& recognizer : recognizers_) {
        recognizer->view_ = nullptr;
    }
}

Rect View::frame() const {
    Rect local{-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height()};
    Rect moved = transform_.isIdentity() ? local : transform_.apply(local);
    return moved.offsetBy(center_.x, center_.y);
}

void View::setFrame(Rect frame) {
    Size oldSize = bounds_.size;
    bounds_.size = frame.size;
    center_ = frame.center();
    if (oldSize != frame.size) {
        resizeSubviews(oldSize);
        needsLayout_ = true;
    }
}

void View::setBounds(Rect bounds) {
    Size oldSize = bounds_.size;
    bounds_ = bounds;
    if (oldSize != bounds.size) {
        resizeSubviews(oldSize);
        needsLayout_ = true;
    }
}

namespace {

// New position and length of one axis of a subview whose superview changed from oldLength to
// newLength; the flexible parts share the change in proportion to their sizes.
void resizeAxis(double& position, double& length, double oldLength, double newLength, bool flexibleBefore,
                bool flexibleSize, bool flexibleAfter) {
    double delta = newLength - oldLength;
    if (delta == 0 || (!flexibleBefore && !flexibleSize && !flexibleAfter)) {
        return;
    }
    double before = position;
    double after = oldLength - position - length;
    double total = (flexibleBefore ? before : 0) + (flexibleSize ? length : 0) + (flexibleAfter ? after : 0);
    int parts = int(flexibleBefore) + int(flexibleSize) + int(flexibleAfter);
    auto share = [&](bool flexible, double part) {
        if (!flexible) {
            return 0.0;
        }
        return total > 0 ? delta * part / total : delta / parts;
    };
    double beforeShare = share(flexibleBefore, before);
    double sizeShare = share(flexibleSize, length);
    position += beforeShare;
    length += sizeShare;
}

}  // namespace

void View::resizeSubviews(Size oldSize) {
    if (!autoresizesSubviews_) {
        return;
    }
    for (auto& sub : std::vector<ViewPtr>(subviews_)) {
        unsigned mask = sub->autoresizingMask_;
        if (mask == Autoresizing::None) {
            continue;
        }
        Rect f = sub->frame();
        double x = f.x(), y = f.y(), w = f.width(), h = f.height();
        resizeAxis(x, w, oldSize.width, bounds_.width(), mask & Autoresizing::FlexibleLeftMargin,
                   mask & Autoresizing::FlexibleWidth, mask & Autoresizing::FlexibleRightMargin);
        resizeAxis(y, h, oldSize.height, bounds_.height(), mask & Autoresizing::FlexibleTopMargin,
                   mask & Autoresizing::FlexibleHeight, mask & Autoresizing::FlexibleBottomMargin);
        sub->setFrame({x, y, w, h});
    }
}

// ---- Hierarchy

void View::moveSubtreeToWindow(Window* oldWindow, Window* newWindow, bool before) {
    if (oldWindow == newWindow) {
        return;
    }
    if (before) {
        willMoveToWindow(newWindow);
    } else {
        didMoveToWindow();
        if (focusOnWindow_ && newWindow != nullptr) {
            focusOnWindow_ = false;
            becomeFirstResponder();
        }
    }
    for (auto& sub : std::vector<ViewPtr>(subviews_)) {
        sub->moveSubtreeToWindow(oldWindow, newWindow, before);
    }
}

void View::detachFromSuperview(bool notify) {
    View* parent = superview_;
    if (parent == nullptr) {
        return;
    }
    Window* oldWindow = window();
    if (oldWindow != nullptr) {
        View* responder = oldWindow->firstResponder();
        if (responder != nullptr && responder->isDescendantOfView(*this)) {
            responder->resign(true, false);
        }
    }
    ViewPtr keep = shared_from_this();
    if (notify) {
        willMoveToSuperview(nullptr);
    }
    parent->willRemoveSubview(*this);
    moveSubtreeToWindow(oldWindow, nullptr, true);
    // A view is among its superview's subviews once; looked for from the last, so that taking the
    // subviews away from the front one down costs no more than adding them did.
    const auto at = std::find_if(parent->subviews_.rbegin(), parent->subviews_.rend(),
                                 [this](const ViewPtr& v) { return v.get() == this; });
    if (at != parent->subviews_.rend()) parent->subviews_.erase(std::next(at).base());
    superview_ = nullptr;
    moveSubtreeToWindow(oldWindow, nullptr, false);
    if (notify) {
        didMoveToSuperview();
    }
}

void View::addSubview(ViewPtr view) { insertSubview(std::move(view), subviews_.size() + 1); }

void View::insertSubview(ViewPtr view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOfView(*view)) {
        return;
    }
    if (view->superview_ == this) {
        std::erase_if(subviews_, [&](const ViewPtr& v) { return v == view; });
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
        needsLayout_ = true;
        return;
    }
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (view->superview_ != nullptr) {
        View* oldParent = view->superview_;
        oldParent->willRemoveSubview(*view);
        std::erase_if(oldParent->subviews_, [&](const ViewPtr& v) { return v == view; });
        view->superview_ = nullptr;
    }
    view->moveSubtreeToWindow(oldWindow, newWindow, true);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
    view->superview_ = this;
    view->moveSubtreeToWindow(oldWindow, newWindow, false);
    view->didMoveToSuperview();
    didAddSubview(*view);
    needsLayout_ = true;
}

void View::insertSubviewAbove(ViewPtr view, const View& sibling) {
    auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &sibling; });
    insertSubview(std::move(view), at == subviews_.end() ? subviews_.size() : std::size_t(at - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(ViewPtr view, const View& sibling) {
    auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &sibling; });
    std::size_t index = at == subviews_.end() ? 0 : std::size_t(at - subviews_.begin());
    if (view && view->superview_ == this) {
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own != subviews_.end() && std::size_t(own - subviews_.begin()) < index) {
            --index;  // its own place goes away first
        }
    }
    insertSubview(std::move(view), index);
}

void View::removeFromSuperview() { detachFromSuperview(true); }

void View::bringSubviewToFront(const View& view) {
    auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &view; });
    if (at != subviews_.end()) {
        ViewPtr keep = *at;
        subviews_.erase(at);
        subviews_.push_back(std::move(keep));
    }
}

void View::sendSubviewToBack(const View& view) {
    auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == &view; });
    if (at != subviews_.end()) {
        ViewPtr keep = *at;
        subviews_.erase(at);
        subviews_.insert(subviews_.begin(), std::move(keep));
    }
}

void View::exchangeSubviews(std::size_t first, std::size_t second) {
    if (first < subviews_.size() && second < subviews_.size()) {
        std::swap(subviews_[first], subviews_[second]);
    }
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) {
        return this;
    }
    for (auto& sub : subviews_) {
        if (View* found = sub->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

bool View::isDescendantOfView(const View& view) const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v == &view) {
            return true;
        }
    }
    return false;
}

Window* View::window() const {
    const View* top = this;
    while (top->superview_ != nullptr) {
        top = top->superview_;
    }
    return const_cast<View*>(top)->asWindow();
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View&) {}
void View::willRemoveSubview(View&) {}

// ---- Layout

void View::layoutSubviews() {}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        ViewController* controller = controller_;
        if (controller != nullptr) {
            controller->viewWillLayoutSubviews();
        }
        layoutSubviews();
        if (controller != nullptr && controller_ == controller) {
            controller->viewDidLayoutSubviews();
        }
    }
    for (auto& sub : std::vector<ViewPtr>(subviews_)) {
        sub->layoutIfNeeded();
    }
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Rect f = frame();
    Size fitting = sizeThatFits(f.size);
    setFrame({f.origin, fitting});
}

// ---- Coordinates

Transform View::toSuperview() const {
    Transform toCentre = Transform::translation(-(bounds_.x() + bounds_.width() / 2), -(bounds_.y() + bounds_.height() / 2));
    return toCentre.concat(transform_).concat(Transform::translation(center_.x, center_.y));
}

Transform View::toWindow() const {
    Transform total;
    for (const View* v = this; v->superview_ != nullptr; v = v->superview_) {
        total = total.concat(v->toSuperview());
    }
    return total;
}

Point View::convertPointToView(Point point, const View* view) const {
    Point inWindow = toWindow().apply(point);
    return view == nullptr ? inWindow : view->toWindow().inverted().apply(inWindow);
}

Point View::convertPointFromView(Point point, const View* view) const {
    Point inWindow = view == nullptr ? point : view->toWindow().apply(point);
    return toWindow().inverted().apply(inWindow);
}

Rect View::convertRectToView(Rect rect, const View* view) const {
    Transform t = toWindow();
    if (view != nullptr) {
        t = t.concat(view->toWindow().inverted());
    }
    return t.apply(rect);
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
    Transform t = view == nullptr ? Transform{} : view->toWindow();
    return t.concat(toWindow().inverted()).apply(rect);
}

View* View::hitTest(Point point) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point)) {
        return nullptr;
    }
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& sub = **it;
        Point inSub = sub.toSuperview().inverted().apply(point);
        if (View* hit = sub.hitTest(inSub)) {
            return hit;
        }
    }
    return this;
}

bool View::pointInside(Point point) const { return bounds_.contains(point); }

// ---- Responder

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) {
        return false;
    }
    Window* w = window();
    if (w == nullptr) {
        focusOnWindow_ = true;
        return false;
    }
    if (w->firstResponder() == this) {
        return true;
    }
    if (w->isCoveredByPresentation(*this) || !shouldBecomeFirstResponder()) {
        return false;
    }
    View* current = w->firstResponder();
    if (current != nullptr && !current->resign(false, isTextInput())) {
        return false;
    }
    w->setFirstResponder(this);
    didBecomeFirstResponder();
    return true;
}

bool View::resignFirstResponder() { return resign(false, false); }

bool View::resign(bool force, bool keepKeyboard) {
    focusOnWindow_ = false;
    Window* w = window();
    if (w == nullptr || w->firstResponder() != this) {
        return true;
    }
    if (!force && !shouldResignFirstResponder()) {
        return false;
    }
    w->clearFirstResponder(keepKeyboard);
    didResignFirstResponder();
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w != nullptr && w->firstResponder() == this;
}

bool View::endEditing(bool force) {
    Window* w = window();
    if (w == nullptr) {
        return true;
    }
    View* responder = w->firstResponder();
    if (responder == nullptr || !responder->isDescendantOfView(*this)) {
        return true;
    }
    return responder->resign(force, false);
}

// ---- Recognisers and effects

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) {
        return;
    }
    if (recognizer->view_ != nullptr && recognizer->view_ != this) {
        recognizer->view_->removeGestureRecognizer(*recognizer);
    }
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) == recognizers_.end()) {
        recognizer->view_ = this;
        recognizers_.push_back(std::move(recognizer));
    }
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
    std::erase_if(recognizers_, [&](const std::shared_ptr<GestureRecognizer>& r) {
        if (r.get() == &recognizer) {
            r->view_ = nullptr;
            return true;
        }
        return false;
    });
}

void View::addMotionEffect(std::shared_ptr<MotionEffect> effect) {
    if (effect) {
        motionEffects_.push_back(std::move(effect));
    }
}

void View::removeMotionEffect(const MotionEffect& effect) {
    std::erase_if(motionEffects_, [&](const std::shared_ptr<MotionEffect>& e) { return e.get() == &effect; });
}

// ---- Animations

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    Animator::animate(duration, 0, AnimationOption::None, animations, std::move(completion));
}

void View::animate(double duration, double delay, unsigned options, std::function<void()> animations,
                   std::function<void(bool)> completion) {
    Animator::animate(duration, delay, options, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& actions) {
    struct Restore {
        bool was = Animator::isEnabled();
        ~Restore() { Animator::setEnabled(was); }
    } restore;
    Animator::setEnabled(false);
    actions();
}

void View::setAnimationsEnabled(bool enabled) { Animator::setEnabled(enabled); }

bool View::areAnimationsEnabled() { return Animator::isEnabled(); }

std::string View::description() const {
    std::ostringstream out;
    out << className() << " " << describe(frame());
    if (tag_ != 0) {
        out << " tag " << tag_;
    }
    if (!accessibilityIdentifier_.empty()) {
        out << " #" << accessibilityIdentifier_;
    }
    return out.str();
}

}  // namespace ui
