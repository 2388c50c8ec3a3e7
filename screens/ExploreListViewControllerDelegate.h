#pragma once

#include <memory>

namespace ui {
class ViewController;
}

// The Explore screen as its list pages see it: it pushes the screens a page opens.
class ExploreListViewControllerDelegate {
public:
    virtual ~ExploreListViewControllerDelegate() = default;
    virtual void pushFromExploreViewController(std::shared_ptr<ui::ViewController> controller) = 0;
};
