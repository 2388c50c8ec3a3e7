#pragma once

#include "Geometry.h"
#include "Image.h"

#include <string>
#include <string_view>

// A disk cache of downloaded images in "ImageCache" under Caches: one file per key, named by the
// lower-case hexadecimal MD5 of the key's UTF-8 text. Every lookup reads the file; a stored file is
// never overwritten and never expires. Images are stored in their own encoding (PNG, JPEG or GIF):
// the platform keeps images as their file bytes. Usable from any thread; downloads run as tasks of
// a fnd::TaskGroup.
class ImageCacheQueue {
public:
    static ImageCacheQueue& sharedCache();

    // A cache in the Caches folder of the current container root (created when missing).
    ImageCacheQueue();

    const std::string& diskCachePath() const { return diskCachePath_; }

    // The cached image, or nothing when there is no file or it holds no image.
    ui::ImagePtr tryToHitImageWithKey(std::string_view key) const;
    // Stores the image unless a file for the key exists. False when nothing new was stored.
    bool cacheImage(const ui::Image& image, std::string_view key) const;

    // The same image drawn at `size` points on the main screen's scale.
    static ui::ImagePtr imageWithImage(const ui::Image& image, ui::Size size);

    // Loads the picture at `address` on the calling thread, blocking it (its run loop keeps being
    // served); nothing when no picture came. In a fnd::Task the load ends at once, with nothing,
    // when the task is cancelled.
    static ui::ImagePtr download(const std::string& address);

private:
    std::string pathForKey(std::string_view key) const;

    std::string diskCachePath_;
};
