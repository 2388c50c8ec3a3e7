#pragma once

#include "Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// A bitmap image (the phone's UIImage). Nothing is decoded: the size comes from the PNG, JPEG or
// GIF header, the bytes are kept as they are. Images are shared and never change.
class Image {
public:
    using Bytes = std::vector<std::uint8_t>;

    Image(std::string name, Size size, double scale, Bytes data, EdgeInsets capInsets = {});

    // The bundle image `name` ("tab1_p.png"; "png" when no extension is given); the "@2x" file is
    // taken when it exists (scale 2, size in points). Nothing when neither file exists or the file
    // is not an image. The bundle does not change while the program runs: each name is read once
    // (its "@2x" file looked for once) and the same image is answered from then on, also for a
    // name that found nothing.
    static std::shared_ptr<Image> named(const std::string& name);
    // The variant of `name` for this device: on a 4-inch screen "<base>-568h" then "<base>_4inch",
    // from system version 7 "<base>_ios7", then `name` itself; the first that exists.
    static std::shared_ptr<Image> namedForDevice(const std::string& name);
    // An image from file contents or downloaded bytes; nothing when they are not PNG, JPEG or GIF.
    static std::shared_ptr<Image> withData(const Bytes& data, double scale = 1);
    static std::shared_ptr<Image> withContentsOfFile(const std::string& path);
    // The pixel size in a PNG, JPEG or GIF header.
    static std::optional<Size> pixelSize(const Bytes& data);

    // The same image stretched in the middle: caps kept at the edges.
    std::shared_ptr<Image> resizableImage(EdgeInsets capInsets) const;
    std::shared_ptr<Image> stretchableImage(double leftCapWidth, double topCapHeight) const;

    // The bundle resource name it was loaded under ("" for images made from data).
    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    const Bytes& data() const { return data_; }
    EdgeInsets capInsets() const { return capInsets_; }

private:
    std::string name_;
    Size size_;
    double scale_;
    Bytes data_;
    EdgeInsets capInsets_;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace ui
