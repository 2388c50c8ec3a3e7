#include "Image.h"

#include "Device.h"
#include "Screen.h"

#include "Bundle.h"
#include "FileManager.h"

#include <mutex>
#include <unordered_map>

namespace ui {

namespace {

unsigned bigEndian16(const Image::Bytes& d, std::size_t at) { return (d[at] << 8) | d[at + 1]; }

// Splits "name.png" into ("name", "png"); a name without extension gets "png".
std::pair<std::string, std::string> splitName(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {name, "png"};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Reads the picture `base`.`type` of the bundle folder `folder`: the "@2x" file when there is one.
ImagePtr read(const std::string& folder, const std::string& base, const std::string& type, const std::string& givenName) {
    for (double scale : {2.0, 1.0}) {
        // Nothing when the file is missing or is a folder.
        std::optional<Image::Bytes> bytes =
            fnd::FileManager::readBytes(folder + (scale == 2.0 ? base + "@2x" : base) + "." + type);
        if (!bytes) {
            continue;
        }
        std::optional<Size> pixels = Image::pixelSize(*bytes);
        if (!pixels) {
            return nullptr;
        }
        return std::make_shared<Image>(givenName, Size{pixels->width / scale, pixels->height / scale}, scale,
                                       std::move(*bytes));
    }
    return nullptr;
}

// The bundle's pictures as read, by the name they were asked for (nothing for one that is missing
// or no picture), for the bundle folder they were read from: the bundle does not change while the
// program runs, so each picture is read once.
class BundlePictures {
public:
    static BundlePictures& shared() {
        static BundlePictures pictures;
        return pictures;
    }

    ImagePtr load(const std::string& base, const std::string& type, const std::string& givenName) {
        const std::string folder = fnd::Bundle::main().path() + "/";
        std::lock_guard lock(mutex_);
        if (folder != folder_) {
            byName_.clear();
            folder_ = folder;
        }
        const auto known = byName_.find(givenName);
        if (known != byName_.end()) return known->second;
        ImagePtr picture = read(folder, base, type, givenName);
        byName_.emplace(givenName, picture);
        return picture;
    }

private:
    std::mutex mutex_;
    std::string folder_;
    std::unordered_map<std::string, ImagePtr> byName_;
};

}  // namespace

Image::Image(std::string name, Size size, double scale, Bytes data, EdgeInsets capInsets)
    : name_(std::move(name)), size_(size), scale_(scale), data_(std::move(data)), capInsets_(capInsets) {}

ImagePtr Image::named(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    auto [base, type] = splitName(name);
    return BundlePictures::shared().load(base, type, name);
}

ImagePtr Image::namedForDevice(const std::string& name) {
    auto [base, type] = splitName(name);
    std::vector<std::string> suffixes;
    if (Screen::mainScreen().isFourInch()) {
        suffixes.push_back("-568h");
        suffixes.push_back("_4inch");
    }
    if (Device::currentDevice().systemVersionNumber() >= 7.0) {
        suffixes.push_back("_ios7");
    }
    for (const std::string& suffix : suffixes) {
        if (ImagePtr image = BundlePictures::shared().load(base + suffix, type, base + suffix + "." + type)) {
            return image;
        }
    }
    return named(name);
}

ImagePtr Image::withData(const Bytes& data, double scale) {
    std::optional<Size> pixels = pixelSize(data);
    if (!pixels || scale <= 0) {
        return nullptr;
    }
    return std::make_shared<Image>("", Size{pixels->width / scale, pixels->height / scale}, scale, data);
}

ImagePtr Image::withContentsOfFile(const std::string& path) {
    std::optional<Bytes> bytes = fnd::FileManager::readBytes(path);
    return bytes ? withData(*bytes) : nullptr;
}

std::optional<Size> Image::pixelSize(const Bytes& d) {
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (d.size() >= 24 && std::equal(std::begin(png), std::end(png), d.begin())) {
        auto be32 = [&](std::size_t at) {
            return (static_cast<std::uint32_t>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3];
        };
        return Size{static_cast<double>(be32(16)), static_cast<double>(be32(20))};
    }
    if (d.size() >= 10 && d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8') {
        return Size{static_cast<double>(d[6] | (d[7] << 8)), static_cast<double>(d[8] | (d[9] << 8))};
    }
    if (d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD8) {
        std::size_t at = 2;
        while (at + 4 <= d.size()) {
            if (d[at] != 0xFF) {
                return std::nullopt;
            }
            std::uint8_t marker = d[at + 1];
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                at += 2;
                continue;
            }
            std::size_t length = bigEndian16(d, at + 2);
            bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (startOfFrame) {
                if (at + 9 > d.size()) {
                    return std::nullopt;
                }
                return Size{static_cast<double>(bigEndian16(d, at + 7)), static_cast<double>(bigEndian16(d, at + 5))};
            }
            if (length < 2) {
                return std::nullopt;
            }
            at += 2 + length;
        }
    }
    return std::nullopt;
}

ImagePtr Image::resizableImage(EdgeInsets capInsets) const {
    return std::make_shared<Image>(name_, size_, scale_, data_, capInsets);
}

ImagePtr Image::stretchableImage(double leftCapWidth, double topCapHeight) const {
    double right = leftCapWidth > 0 ? size_.width - leftCapWidth - 1 : 0;
    double bottom = topCapHeight > 0 ? size_.height - topCapHeight - 1 : 0;
    return resizableImage({topCapHeight, leftCapWidth, bottom, right});
}

}  // namespace ui
