#pragma once

#include "Color.h"
#include "Geometry.h"
#include "Layer.h"
#include "Transform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class MotionEffect;
class ViewController;
class Window;

// How a view's contents fill its bounds (recorded; nothing is drawn).
enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

// Which parts of a view's frame follow its superview's size (the phone's UIViewAutoresizing).
namespace Autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1u << 0;
constexpr unsigned FlexibleWidth = 1u << 1;
constexpr unsigned FlexibleRightMargin = 1u << 2;
constexpr unsigned FlexibleTopMargin = 1u << 3;
constexpr unsigned FlexibleHeight = 1u << 4;
constexpr unsigned FlexibleBottomMargin = 1u << 5;
}  // namespace Autoresizing

// Options of View::animate (recorded; every animation is linear in effect: end values at once).
namespace AnimationOption {
constexpr unsigned None = 0;
constexpr unsigned AllowUserInteraction = 1u << 1;
constexpr unsigned BeginFromCurrentState = 1u << 2;
constexpr unsigned Repeat = 1u << 3;
constexpr unsigned Autoreverse = 1u << 4;
constexpr unsigned CurveEaseInOut = 0;
constexpr unsigned CurveEaseIn = 1u << 16;
constexpr unsigned CurveEaseOut = 2u << 16;
constexpr unsigned CurveLinear = 3u << 16;
}  // namespace AnimationOption

// A rectangle of the screen with contents and subviews (the phone's UIView).
//
// Ownership: the view graph of the phone platform is shared by nature (a controller keeps the views
// it also placed in its view, a cell keeps labels that live in its content view), so views are held
// by std::shared_ptr: a superview owns its subviews, and anyone else may keep a view alive too. The
// superview is a plain back pointer, cleared when the view leaves it. Make views with
// std::make_shared; a view must be owned by a shared_ptr before it is added to another.
//
// Nothing is drawn: the text renderer reads the tree. Animations apply their end values at once and
// call their completions after their duration (plus delay) on the run loop's clock.
class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is in the superview's coordinates; bounds in the view's own (a scroll view's
    // bounds origin is its content offset).
    Rect frame() const;
    virtual void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center) { center_ = center; }
    const Transform& transform() const { return transform_; }
    void setTransform(const Transform& transform) { transform_ = transform; }

    // Look.
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha); }
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden) { hidden_ = hidden; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }

    // Identity and interaction.
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    // The name the driver finds a view by ("#name").
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) { accessibilityIdentifier_ = std::move(identifier); }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    // Hierarchy. Adding a view that has a superview moves it.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    virtual void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View& sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    void exchangeSubviews(std::size_t first, std::size_t second);
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag);
    bool isDescendantOfView(const View& view) const;  // true for the view itself
    Window* window() const;
    // The shared_ptr that owns this view.
    std::shared_ptr<View> shared() { return shared_from_this(); }

    // Called around hierarchy changes; overriding classes call nothing of the base.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View& subview);
    virtual void willRemoveSubview(View& subview);

    // Layout: layoutSubviews() runs from layoutIfNeeded() when the view was marked (by
    // setNeedsLayout(), a size change or a new subview). The renderer and the driver lay the window
    // out before they read it.
    virtual void layoutSubviews();
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    void setNeedsDisplay() {}

    // Coordinates between views of one window; nullptr stands for the window (screen) coordinates.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(Rect rect, const View* view) const;
    Rect convertRectFromView(Rect rect, const View* view) const;

    // The deepest visible, interactive view under `point` (in this view's coordinates), or nullptr.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // The responder role: a view that can take the keyboard focus. becomeFirstResponder asks
    // shouldBecomeFirstResponder(), then ends the editing of the previous first responder, then
    // calls didBecomeFirstResponder(). A view outside a window answers false and takes the focus
    // when it enters one (a screen makes its input the first responder while it builds its views);
    // a view that a presented screen covers answers false. resignFirstResponder asks
    // shouldResignFirstResponder() (not asked when forced by endEditing(true) or by leaving the
    // window) and then calls didResignFirstResponder().
    virtual bool canBecomeFirstResponder() const { return false; }
    // True for views that bring up the keyboard (text fields and views).
    virtual bool isTextInput() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns the first responder when it is this view or a descendant; true when none is left.
    bool endEditing(bool force);

    // Touches a view handles itself (the phone's touchesBegan:withEvent: overridden, a pop-up that
    // closes when touched beside its panel): a view that does says so, and hears the point of a
    // touch that lands on it, in its own coordinates.
    virtual bool handlesTouches() const { return false; }
    virtual void touchesBegan(Point point) { (void)point; }

    // Gesture recognisers and motion effects are owned by the view.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    void addMotionEffect(std::shared_ptr<MotionEffect> effect);
    void removeMotionEffect(const MotionEffect& effect);
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return motionEffects_; }

    // Animations: `animations` runs at once (its end values are the view's values from then on);
    // `completion` gets true after delay + duration on the run loop's clock (on the next pass for a
    // zero duration).
    static void animate(double duration, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                        std::function<void(bool finished)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& actions);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // The class name for messages and the renderer ("View", "Label", ...).
    virtual std::string className() const { return "View"; }
    // "Label "text" {{x, y}, {w, h}}": what the view is, for messages.
    virtual std::string description() const;
    // The controller whose view this is, or nullptr.
    ViewController* owningViewController() const { return controller_; }
    // True only for ui::Window.
    virtual Window* asWindow() { return nullptr; }
    virtual const Window* asWindow() const { return nullptr; }

protected:
    virtual bool shouldBecomeFirstResponder() { return true; }
    virtual void didBecomeFirstResponder() {}
    virtual bool shouldResignFirstResponder() { return true; }
    virtual void didResignFirstResponder() {}

private:
    friend class Window;
    friend class ViewController;
    bool resign(bool force, bool keepKeyboard);
    void moveSubtreeToWindow(Window* oldWindow, Window* newWindow, bool before);
    void detachFromSuperview(bool notify);
    void resizeSubviews(Size oldSize);
    Transform toSuperview() const;
    Transform toWindow() const;

    Point center_;
    Rect bounds_;
    Transform transform_;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tintColor_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    bool needsLayout_ = true;
    std::string accessibilityIdentifier_;
    std::string accessibilityLabel_;
    Layer layer_;
    View* superview_ = nullptr;
    ViewController* controller_ = nullptr;
    // Asked to become first responder while outside a window.
    bool focusOnWindow_ = false;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::vector<std::shared_ptr<MotionEffect>> motionEffects_;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
