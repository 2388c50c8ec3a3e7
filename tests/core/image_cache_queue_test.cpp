#include "ImageCacheQueue.h"

#include "DataTestHome.h"

#include "FileManager.h"
#include "Md5.h"
#include "Paths.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using core_test::DataTestHome;

// A 1 x 1 PNG (header enough for the platform's image class) with one varying byte.
ui::Image::Bytes png(std::uint8_t variant, std::uint32_t width = 1, std::uint32_t height = 1) {
    ui::Image::Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, variant});
    return bytes;
}

ui::ImagePtr image(std::uint8_t variant) {
    ui::ImagePtr result = ui::Image::withData(png(variant));
    EXPECT_NE(result, nullptr);
    return result;
}

class ImageCacheQueueTest : public ::testing::Test {
protected:
    DataTestHome home;
    ImageCacheQueue cache;
};

TEST_F(ImageCacheQueueTest, FilesAreNamedByTheLowerCaseMd5OfTheKey) {
    EXPECT_EQ(cache.diskCachePath(), fnd::Paths::caches() + "/ImageCache");
    EXPECT_TRUE(fnd::FileManager::isDirectory(cache.diskCachePath()));
    const std::string key = "http://banner.example/首页/1.png?w=320";
    ASSERT_TRUE(cache.cacheImage(*image(1), key));
    const std::string name = fnd::Md5::hex(key);
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(fnd::FileManager::contentsOfDirectory(cache.diskCachePath()), std::vector<std::string>{name});
    EXPECT_EQ(fnd::FileManager::readBytes(cache.diskCachePath() + "/" + name), png(1));
    // Known digest of a plain key, independent of the code under test.
    ASSERT_TRUE(cache.cacheImage(*image(2), "abc"));
    EXPECT_TRUE(fnd::FileManager::exists(cache.diskCachePath() + "/900150983cd24fb0d6963f7d28e17f72"));
}

TEST_F(ImageCacheQueueTest, AnExistingFileIsNeverOverwritten) {
    ASSERT_TRUE(cache.cacheImage(*image(1), "banner"));
    EXPECT_FALSE(cache.cacheImage(*image(2), "banner"));
    ui::ImagePtr hit = cache.tryToHitImageWithKey("banner");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->data(), png(1));
}

TEST_F(ImageCacheQueueTest, EqualKeysFindTheSameFileWhateverCacheObjectStoredIt) {
    ASSERT_TRUE(cache.cacheImage(*image(3), std::string("key-") + "one"));
    ImageCacheQueue other;
    ui::ImagePtr hit = other.tryToHitImageWithKey("key-one");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->data(), png(3));
    EXPECT_EQ(hit->size().width, 1);
}

TEST_F(ImageCacheQueueTest, MissingOrUnreadableEntriesGiveNothing) {
    EXPECT_EQ(cache.tryToHitImageWithKey("never stored"), nullptr);
    ASSERT_TRUE(fnd::FileManager::writeAtomically(cache.diskCachePath() + "/" + fnd::Md5::hex("broken"), "text"));
    EXPECT_EQ(cache.tryToHitImageWithKey("broken"), nullptr);
}

TEST_F(ImageCacheQueueTest, ImagesOfFewerThanTwoBytesAreNotStored) {
    ui::Image tiny("", ui::Size{1, 1}, 1, ui::Image::Bytes{0x89});
    EXPECT_FALSE(cache.cacheImage(tiny, "tiny"));
    EXPECT_EQ(fnd::FileManager::contentsOfDirectory(cache.diskCachePath()), std::vector<std::string>{});
}

TEST_F(ImageCacheQueueTest, ConcurrentStoresOfOneKeyLeaveOneWholeImage) {
    std::vector<std::thread> threads;
    for (std::uint8_t variant = 1; variant <= 8; ++variant) {
        threads.emplace_back([this, variant] {
            ui::ImagePtr picture = ui::Image::withData(png(variant, 640, 960));
            cache.cacheImage(*picture, "shared");
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::optional<std::vector<std::string>> names = fnd::FileManager::contentsOfDirectory(cache.diskCachePath());
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>{fnd::Md5::hex("shared")});
    ui::ImagePtr hit = cache.tryToHitImageWithKey("shared");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->data().size(), png(1).size());
    EXPECT_EQ(hit->size().height, 960);
}

TEST(ImageCacheQueueScaleTest, ScaledImageHasTheSizeInPointsOnTheScreenScale) {
    ui::ImagePtr original = ui::Image::withData(png(1, 640, 200));
    ASSERT_NE(original, nullptr);
    ui::ImagePtr scaled = ImageCacheQueue::imageWithImage(*original, ui::Size{320, 100});
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->size().width, 320);
    EXPECT_EQ(scaled->size().height, 100);
    EXPECT_EQ(scaled->scale(), 2);
}

}  // namespace
