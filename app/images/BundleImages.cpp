// bundle-images LIST FOLDER: writes every image named in LIST ("name width height" per line; "#"
// starts a comment) into FOLDER as a one-colour PNG, or as a JPEG header of that size for ".jpg"
// names. The screens only read an image's size, so the pictures themselves are plain.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void appendWord(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendWord(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendWord(out, static_cast<std::uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string png(std::uint32_t width, std::uint32_t height) {
    std::string header;
    appendWord(header, width);
    appendWord(header, height);
    header += std::string{8, 2, 0, 0, 0};
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x) rows += std::string{'\xed', '\xf0', '\xf6'};
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf size = static_cast<uLongf>(packed.size());
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                 static_cast<uLong>(rows.size())) != Z_OK)
        throw std::runtime_error("compression failed");
    packed.resize(size);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

// Start of image, a baseline frame header with the size and three components, end of image.
std::string jpeg(std::uint32_t width, std::uint32_t height) {
    std::string out{'\xff', '\xd8', '\xff', '\xc0', 0, 17, 8};
    out.push_back(static_cast<char>(height >> 8));
    out.push_back(static_cast<char>(height & 0xff));
    out.push_back(static_cast<char>(width >> 8));
    out.push_back(static_cast<char>(width & 0xff));
    out += std::string{3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    out += std::string{'\xff', '\xd9'};
    return out;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bundle-images LIST FOLDER\n";
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::cerr << "bundle-images: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::filesystem::path folder(argv[2]);
    std::filesystem::create_directories(folder);
    std::string line;
    int lineNumber = 0;
    while (std::getline(list, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        if (!(fields >> name >> width >> height) || width == 0 || height == 0) {
            std::cerr << "bundle-images: " << argv[1] << ":" << lineNumber << ": expected NAME WIDTH HEIGHT\n";
            return 1;
        }
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out << (endsWith(name, ".jpg") ? jpeg(width, height) : png(width, height));
        if (!out) {
            std::cerr << "bundle-images: cannot write " << (folder / name).string() << "\n";
            return 1;
        }
    }
    return 0;
}
