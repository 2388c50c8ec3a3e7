#include "Window.h"

#include "Application.h"
#include "Keyboard.h"
#include "Presentation.h"
#include "PresentationContainerView.h"
#include "Screen.h"
#include "ViewController.h"

#include <algorithm>
#include <iterator>

namespace ui {

std::shared_ptr<Window> Window::make(Rect frame) {
    auto window = std::make_shared<Window>(frame);
    Application::sharedApplication().registerWindow(window);
    return window;
}

std::shared_ptr<Window> Window::make() { return make(Screen::mainScreen().bounds()); }

Window::Window(Rect frame) : View(frame) { View::setHidden(true); }

Window::~Window() {
    Application& application = Application::sharedApplication();
    if (application.keyWindow() == this) {
        application.setKeyWindow(nullptr);
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) {
        return;
    }
    bool visible = !isHidden();
    std::shared_ptr<ViewController> old = root_;
    if (old) {
        Presentation::removeAll(*old);
        if (visible) {
            old->beginAppearanceTransition(false, false);
        }
        if (old->isViewLoaded() && old->view()->superview() == this) {
            old->view()->removeFromSuperview();
        }
        if (visible) {
            old->endAppearanceTransition();
        }
    }
    root_ = std::move(controller);
    if (!root_) {
        return;
    }
    const ViewPtr& rootView = root_->view();
    rootView->setFrame(bounds());
    insertSubview(rootView, 0);
    if (visible) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow() { Application::sharedApplication().setKeyWindow(this); }

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow() == this; }

void Window::setHidden(bool hidden) {
    bool was = isHidden();
    View::setHidden(hidden);
    if (!root_ || was == hidden) {
        return;
    }
    root_->beginAppearanceTransition(!hidden, false);
    root_->endAppearanceTransition();
}

ViewController* Window::topViewController() const {
    ViewController* top = root_.get();
    while (top != nullptr && top->presentedViewController() != nullptr) {
        top = top->presentedViewController();
    }
    return top;
}

bool Window::isCoveredByPresentation(const View& view) const {
    const View* top = &view;
    while (top->superview() != nullptr && top->superview() != this) {
        top = top->superview();
    }
    const auto& layers = subviews();
    const auto container = std::find_if(layers.rbegin(), layers.rend(), [](const ViewPtr& layer) {
        return dynamic_cast<const PresentationContainerView*>(layer.get()) != nullptr;
    });
    return container != layers.rend() &&
           std::find_if(layers.rbegin(), std::next(container), [&](const ViewPtr& layer) { return layer.get() == top; }) ==
               std::next(container);
}

void Window::layoutSubviews() {
    if (root_ && root_->isViewLoaded() && root_->view()->superview() == this) {
        root_->view()->setFrame(bounds());
    }
}

void Window::setFirstResponder(View* responder) {
    firstResponder_ = responder;
    if (responder != nullptr && responder->isTextInput()) {
        Keyboard::shared().show();
    }
}

void Window::clearFirstResponder(bool keepKeyboard) {
    View* old = firstResponder_;
    firstResponder_ = nullptr;
    if (old != nullptr && old->isTextInput() && !keepKeyboard) {
        Keyboard::shared().hide();
    }
}

}  // namespace ui
