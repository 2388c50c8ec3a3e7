/*
 * Loads network pictures into the shared image cache through a screen's task group, and makes
 * views that show a cached picture at once or a placeholder until the load's callback.
 */
#include "CardPictureLoader.h"

#include "Image.h"
#include "ImageCacheQueue.h"
#include "TaskGroup.h"

void CardPictureLoader::load(const std::string& address, ui::Size size, fnd::TaskGroup& loads,
                             std::function<void()> show) {
    loads.run(
        [address, size] {
            if (const auto image = ImageCacheQueue::download(address)) {
                if (const auto scaled = ImageCacheQueue::imageWithImage(*image, size))
                    ImageCacheQueue::sharedCache().cacheImage(*scaled, address);
            }
        },
        std::move(show));
}

std::shared_ptr<ui::ImageView> CardPictureLoader::pictureView(const std::string& address, ui::Rect frame, ui::Size size,
                                                              fnd::TaskGroup& loads, std::function<void()> show) {
    auto picture = std::make_shared<ui::ImageView>(frame);
    // A cache hit ends it: nothing is loaded and show never runs.
    if (const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(address)) {
        picture->setImage(cached);
        return picture;
    }
    picture->setImage(ui::Image::named("card_default.png"));
    if (!address.empty()) load(address, size, loads, std::move(show));
    return picture;
}
