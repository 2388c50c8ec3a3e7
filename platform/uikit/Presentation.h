#pragma once

#include <functional>
#include <memory>

namespace ui {

class ViewController;

// Modal presentation and dismissal of view controllers in their window: the presented view goes into
// a PresentationContainerView above everything else of the window; a transitioning delegate may
// animate it (and an interaction controller drive it).
class Presentation {
public:
    static void present(ViewController& source, std::shared_ptr<ViewController> controller, bool animated,
                        std::function<void()> completion);
    static void dismiss(ViewController& source, bool animated, std::function<void()> completion);
    // Takes every presentation above `root` off its window at once, without transition or calls
    // (the window's root is being replaced).
    static void removeAll(ViewController& root);
};

}  // namespace ui
