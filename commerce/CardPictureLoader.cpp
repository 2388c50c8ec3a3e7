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
