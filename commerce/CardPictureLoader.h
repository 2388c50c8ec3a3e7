#pragma once

#include "Geometry.h"
#include "ImageView.h"

#include <functional>
#include <memory>
#include <string>

namespace fnd {
class TaskGroup;
}

// Pictures from the network for the screens (card pictures, home icons, banners, content icons):
// a task of the screen's group loads the address, scales the image to `size` and keeps it in the
// shared image cache under the address, then `show` runs on the main thread (whether or not a
// picture came). The screen owns the group, so its loads end with it: a load still running then is
// cancelled and its `show` dropped.
class CardPictureLoader {
public:
    CardPictureLoader() = delete;

    static void load(const std::string& address, ui::Size size, fnd::TaskGroup& loads, std::function<void()> show);
    // A picture view at `frame` holding the cached picture of `address`; otherwise it holds
    // "card_default.png" and, for a non-empty address, the picture is loaded as load() does.
    static std::shared_ptr<ui::ImageView> pictureView(const std::string& address, ui::Rect frame, ui::Size size,
                                                      fnd::TaskGroup& loads, std::function<void()> show);
};
