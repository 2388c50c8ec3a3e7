/*
 * Tests how images are loaded: by name from a bundle folder, preferring the @2x file and measuring
 * in points; once per name, with later file changes ignored; as device variants chosen by screen
 * size and system version; and from raw data whose header gives the size. Each test writes its
 * files into its own temporary folder, which is made the main bundle path. The device and screen
 * are reset around every test, so one test's files or settings never reach another.
 */
#include "Device.h"
#include "Image.h"
#include "Screen.h"

#include "Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ui {
namespace {

// Builds only the PNG signature and IHDR header, which the loader accepts here. Width and height
// are written big-endian in four bytes each: 60 gives 0, 0, 0, 60. Bit depth 8 and colour type 6
// follow, with no CRC or pixel data.
Image::Bytes png(std::uint32_t width, std::uint32_t height) {
    Image::Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
    return bytes;
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests from sharing a
        // folder.
        folder = std::filesystem::temp_directory_path() / ("uikit-images-" + std::to_string(::getpid()) + "-" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        fnd::Bundle::setMainPath(folder.string());
        Device::currentDevice().reset();
        Screen::mainScreen().setFourInch(true);
    }
    void TearDown() override {
        // The bundle path is restored before the folder it pointed at is removed.
        fnd::Bundle::setMainPath(TIVORO_BUNDLE_DIR);
        Device::currentDevice().reset();
        Screen::mainScreen().setFourInch(true);
        std::filesystem::remove_all(folder);
    }
    void write(const std::string& name, const Image::Bytes& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path folder;
};

TEST_F(ImageTest, NamedImagesPreferTheDoubleScaleFileAndMeasureInPoints) {
    write("toolbar_back.png", png(60, 32));
    write("toolbar_back@2x.png", png(120, 64));
    write("header.png", png(90, 20));
    ImagePtr back = Image::named("toolbar_back.png");
    ASSERT_NE(back, nullptr);
    // The @2x file's 120x64 pixels at scale 2 give 60x32 points.
    EXPECT_EQ(back->scale(), 2);
    EXPECT_EQ(back->size(), (Size{60, 32}));
    EXPECT_EQ(back->name(), "toolbar_back.png");
    ASSERT_NE(Image::named("header"), nullptr);  // "png" when no type is given
    EXPECT_EQ(Image::named("header")->size(), (Size{90, 20}));
    EXPECT_EQ(Image::named("missing.png"), nullptr);
    write("broken.png", {'n', 'o', 't'});
    // A file whose header cannot be read answers nullptr, like a missing one.
    EXPECT_EQ(Image::named("broken.png"), nullptr);
    // A folder is no image: the single-scale file serves.
    std::filesystem::create_directories(folder / "icon@2x.png");
    write("icon.png", png(30, 30));
    ASSERT_NE(Image::named("icon.png"), nullptr);
    EXPECT_EQ(Image::named("icon.png")->scale(), 1);
}

// The bundle does not change while the program runs: a name is read once, and a file added or
// removed later is not looked at.
TEST_F(ImageTest, EachNameIsReadOnceAndAnsweredWithTheSameImageFromThenOn) {
    write("tab1_n.png", png(30, 30));
    write("Default-568h.png", png(320, 568));
    const ImagePtr tab = Image::named("tab1_n.png");
    // On the four-inch screen set in SetUp, this resolves to Default-568h.png.
    const ImagePtr launch = Image::namedForDevice("Default.png");
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(Image::named("missing.png"), nullptr);

    write("tab1_n@2x.png", png(60, 60));
    std::filesystem::remove(folder / "Default-568h.png");
    write("missing.png", png(10, 10));
    // The cache answers with the same pointer, so the later @2x file leaves the scale at 1. A name
    // first found missing stays missing even once its file exists.
    EXPECT_EQ(Image::named("tab1_n.png"), tab);
    EXPECT_EQ(tab->scale(), 1);
    EXPECT_EQ(Image::namedForDevice("Default.png"), launch);
    EXPECT_EQ(Image::named("missing.png"), nullptr);
}

TEST_F(ImageTest, DeviceVariantsFollowTheScreenAndTheSystemVersion) {
    write("Default.png", png(320, 480));
    write("Default-568h.png", png(320, 568));
    write("tab1.png", png(30, 30));
    write("tab1_ios7.png", png(25, 25));
    write("bg.png", png(10, 10));
    write("bg_4inch.png", png(10, 20));
    EXPECT_EQ(Image::namedForDevice("Default.png")->name(), "Default-568h.png");
    EXPECT_EQ(Image::namedForDevice("bg.png")->name(), "bg_4inch.png");
    EXPECT_EQ(Image::namedForDevice("tab1.png")->name(), "tab1_ios7.png");
    Screen::mainScreen().setFourInch(false);
    // A 3.5-inch screen and system version 6.1.3 turn off both the -568h and the _ios7 variants.
    Device::currentDevice().setSystemVersion("6.1.3");
    EXPECT_EQ(Image::namedForDevice("Default.png")->name(), "Default.png");
    EXPECT_EQ(Image::namedForDevice("tab1.png")->name(), "tab1.png");
}

TEST_F(ImageTest, ImagesFromDataReadTheirSizeFromTheHeader) {
    Image::Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 50, 0, 40, 0};
    // The GIF header stores width and height little-endian: 50 by 40. The JPEG's FFC0 frame stores
    // height 100, then width 200, big-endian, giving Size{200, 100}.
    Image::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 100, 0, 200, 3};
    EXPECT_EQ(Image::withData(gif)->size(), (Size{50, 40}));
    EXPECT_EQ(Image::withData(jpeg)->size(), (Size{200, 100}));
    // At scale 2, 100x100 pixels become 50x50 points.
    EXPECT_EQ(Image::withData(png(100, 100), 2)->size(), (Size{50, 50}));
    // Bytes that match no known header, or no bytes at all, give nullptr.
    EXPECT_EQ(Image::withData({1, 2, 3}), nullptr);
    EXPECT_EQ(Image::withData({}), nullptr);
}

}  // namespace
}  // namespace ui
