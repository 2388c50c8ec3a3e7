#include "CardPictureLoader.h"

#include "HttpUtil.h"
#include "Image.h"
#include "ImageCacheQueue.h"
#include "Thread.h"

void CardPictureLoader::load(const std::string& address, ui::Size size,
                             const std::shared_ptr<std::atomic<int>>& running, std::function<void()> show) {
    ++*running;
    fnd::Thread::detach([address, size, running, show = std::move(show)] {
        {
            const auto util = HttpUtil::create();
            const std::string& data = util->DoHttpRequestAndWait(fnd::URLRequest(address));
            if (const auto image = ui::Image::withData(ui::Image::Bytes(data.begin(), data.end()))) {
                if (const auto scaled = ImageCacheQueue::imageWithImage(*image, size))
                    ImageCacheQueue::sharedCache().cacheImage(*scaled, address);
            }
        }
        fnd::Thread::performOnMain([&show] { show(); }, true);
        --*running;
    });
}

std::shared_ptr<ui::ImageView> CardPictureLoader::pictureView(const std::string& address, ui::Rect frame, ui::Size size,
                                                              const std::shared_ptr<std::atomic<int>>& running,
                                                              std::function<void()> show) {
    auto picture = std::make_shared<ui::ImageView>(frame);
    if (const auto cached = ImageCacheQueue::sharedCache().tryToHitImageWithKey(address)) {
        picture->setImage(cached);
        return picture;
    }
    picture->setImage(ui::Image::named("card_default.png"));
    if (!address.empty()) load(address, size, running, std::move(show));
    return picture;
}
