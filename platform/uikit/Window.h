#pragma once

#include "View.h"

#include <memory>

namespace ui {

class ViewController;

// The view at the top of a view tree (the phone's UIWindow): it holds the root view controller's
// view, the views of presented controllers above it (each in its own presentation container) and any
// view added to it directly. Hidden until made visible; the application keeps its windows and the
// key window.
class Window : public View {
public:
    // Windows register with the shared application; use Window::make.
    static std::shared_ptr<Window> make(Rect frame);
    static std::shared_ptr<Window> make();  // the main screen's bounds
    explicit Window(Rect frame);
    ~Window() override;

    std::string className() const override { return "Window"; }
    Window* asWindow() override { return this; }
    const Window* asWindow() const override { return this; }

    // Installs `controller` as the root: its view fills the window below everything else. The
    // previous root's view leaves (with its presented controllers) and, when the window is visible,
    // the controllers get their disappear and appear calls.
    ViewController* rootViewController() const { return root_.get(); }
    std::shared_ptr<ViewController> rootViewControllerShared() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    // The view that has the keyboard focus, or nullptr.
    View* firstResponder() const { return firstResponder_; }

    // The top-most controller whose view covers the window: the root, or the last presented one.
    ViewController* topViewController() const;
    // Whether `view` (of this window) lies below the last presented controller's container.
    bool isCoveredByPresentation(const View& view) const;

    void layoutSubviews() override;

private:
    friend class View;
    void setFirstResponder(View* responder);
    void clearFirstResponder(bool keepKeyboard);

    std::shared_ptr<ViewController> root_;
    View* firstResponder_ = nullptr;
    double level_ = 0;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace ui
