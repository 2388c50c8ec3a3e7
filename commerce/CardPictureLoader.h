#pragma once

#include "Geometry.h"
#include "ImageView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// Card pictures of the shop and the points exchange: one detached thread per picture loads the
// address, scales an image to `size` and keeps it in the shared image cache under the address,
// then hands `show` to the main thread and waits for it (whether or not a picture came).
class CardPictureLoader {
public:
    CardPictureLoader() = delete;

    // `running` counts the loads under way (so that an owner can wait for them); `show` must itself
    // check that its screen is still there.
    static void load(const std::string& address, ui::Size size, const std::shared_ptr<std::atomic<int>>& running,
                     std::function<void()> show);
    // A picture view at `frame` holding the cached picture of `address`; otherwise it holds
    // "card_default.png" and, for a non-empty address, the picture is loaded as load() does.
    static std::shared_ptr<ui::ImageView> pictureView(const std::string& address, ui::Rect frame, ui::Size size,
                                                      const std::shared_ptr<std::atomic<int>>& running,
                                                      std::function<void()> show);
};
