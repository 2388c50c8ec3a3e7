#include "ImageCacheQueue.h"

#include "HttpUtil.h"

#include "Screen.h"

#include "FileManager.h"
#include "Log.h"
#include "Md5.h"
#include "Paths.h"
#include "Task.h"

ImageCacheQueue& ImageCacheQueue::sharedCache() {
    static ImageCacheQueue cache;
    return cache;
}

ImageCacheQueue::ImageCacheQueue() : diskCachePath_(fnd::Paths::caches() + "/ImageCache") {
    std::string error;
    if (!fnd::FileManager::createDirectories(diskCachePath_, &error)) fnd::Log::error("image cache: " + error);
}

std::string ImageCacheQueue::pathForKey(std::string_view key) const {
    return diskCachePath_ + "/" + fnd::Md5::hex(key);
}

ui::ImagePtr ImageCacheQueue::tryToHitImageWithKey(std::string_view key) const {
    const std::string path = pathForKey(key);
    if (!fnd::FileManager::exists(path)) return nullptr;
    return ui::Image::withContentsOfFile(path);
}

bool ImageCacheQueue::cacheImage(const ui::Image& image, std::string_view key) const {
    const ui::Image::Bytes& bytes = image.data();
    if (bytes.size() < 2) return false;
    const std::string path = pathForKey(key);
    if (fnd::FileManager::exists(path)) return false;
    // Written whole under a temporary name and renamed, so two threads storing the same key leave
    // one complete file.
    std::string error;
    if (fnd::FileManager::writeAtomically(path, bytes, &error)) return true;
    fnd::Log::error("image cache: " + error);
    return false;
}

ui::ImagePtr ImageCacheQueue::imageWithImage(const ui::Image& image, ui::Size size) {
    return std::make_shared<ui::Image>("", size, ui::Screen::mainScreen().scale(), image.data());
}

ui::ImagePtr ImageCacheQueue::download(const std::string& address) {
    const auto util = HttpUtil::create();
    // Cancelling the exchange ends the wait below.
    fnd::Task::onCancel([util] { util->cancel(); });
    if (fnd::Task::cancelRequested()) return nullptr;
    const std::string& data = util->DoHttpRequestAndWait(fnd::URLRequest(address));
    if (fnd::Task::cancelRequested()) return nullptr;
    return ui::Image::withData(ui::Image::Bytes(data.begin(), data.end()));
}
