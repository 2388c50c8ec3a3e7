// The image header reader on arbitrary bytes (downloaded banners and hotspot pictures): the pixel
// size from a PNG, JPEG or GIF header, and an image made from the data.
#include <cstddef>
#include <cstdint>

#include "Image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ui::Image::Bytes bytes(data, data + size);
    const auto pixels = ui::Image::pixelSize(bytes);
    if (pixels && (pixels->width < 0 || pixels->height < 0)) __builtin_trap();
    const auto image = ui::Image::withData(bytes);
    return image && image->size().width < 0 ? 1 : 0;
}
