#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BinaryPlistWriter.h"

namespace test_support {

// Property lists a damaged disk or a hostile hand could leave where a store keeps its file, built
// byte by byte: nesting far past what a reader may take, and small files that stand for a huge
// tree once their shared objects are copied into each place. Used by the tests and by the bench of
// stored lists (bench/lists).
namespace hostile {

inline std::string bigEndian(std::uint64_t value, int width)
{
    std::string bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xff);
    return bytes;
}

// The width a reference to `count` objects takes.
inline int referenceWidth(std::uint64_t count) { return count <= 0xff ? 1 : count <= 0xffff ? 2 : 4; }

// A binary list of `objects` (encoded, their references `width` bytes wide), the first the top.
inline std::string binaryList(const std::vector<std::string>& objects, int width)
{
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        offsets.push_back(bytes.size());
        bytes += object;
    }
    const std::uint64_t table = bytes.size();
    const int offsetWidth = table <= 0xffff ? 2 : 4;
    for (const std::uint64_t offset : offsets) bytes += bigEndian(offset, offsetWidth);
    bytes += std::string(6, '\0');
    bytes += static_cast<char>(offsetWidth);
    bytes += static_cast<char>(width);
    bytes += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return bytes;
}

// The marker of an array of `count` members (a dictionary with 0xd0).
inline std::string containerMarker(std::uint64_t count, char kind = '\xa0')
{
    if (count < 15) return std::string(1, static_cast<char>(kind | static_cast<char>(count)));
    return std::string(1, static_cast<char>(kind | 0x0f)) + "\x13" + bigEndian(count, 8);
}

// A binary list of `levels` arrays, each holding the next, the last one empty: 90,000 levels take
// 810 KB.
inline std::string nestedBinaryList(std::size_t levels)
{
    const int width = referenceWidth(levels + 1);
    std::vector<std::string> objects;
    objects.reserve(levels + 1);
    for (std::size_t i = 1; i <= levels; ++i) objects.push_back("\xa1" + bigEndian(i, width));
    objects.back() = "\xa0";
    return binaryList(objects, width);
}

// An XML list of `levels` containers, each opened with `open` and closed with `close`.
inline std::string nestedXmlList(std::size_t levels, std::string_view open = "<array>", std::string_view close = "</array>")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    xml.reserve(xml.size() + levels * (open.size() + close.size()) + 16);
    for (std::size_t i = 0; i < levels; ++i) xml += open;
    for (std::size_t i = 0; i < levels; ++i) xml += close;
    return xml + "\n</plist>\n";
}

// A binary list whose top array refers `places` times to one text of `length` bytes: 3 million
// places of a 64-byte text take 3 MB.
inline std::string sharedTextList(std::size_t places, std::size_t length)
{
    std::string top = containerMarker(places);
    top.append(places, '\x01');
    const std::string text = (length < 15 ? std::string(1, static_cast<char>(0x50 | length))
                                          : "\x5f\x13" + bigEndian(length, 8)) +
                             std::string(length, 't');
    return binaryList({top, text}, 1);
}

// A keyed archive of an array whose `places` members all refer to one text of `length` bytes
// through one reference object: 3 million places of a 64-byte text take 3 MB.
inline std::string sharedTextArchive(std::size_t places, std::size_t length)
{
    using Ref = fnd::BinaryPlistWriter::Ref;
    fnd::BinaryPlistWriter out;
    const Ref archive = out.reserve();
    const std::vector<Ref> keys{out.addKey("$archiver"), out.addKey("$top"), out.addKey("$objects"), out.addKey("$version")};
    std::vector<Ref> values{out.addString("NSKeyedArchiver")};
    const Ref top = out.reserve();
    const std::vector<Ref> rootKey{out.addKey("root")};
    const std::vector<Ref> rootReference{out.addUid(1)};
    out.fillDictionary(top, rootKey, rootReference);
    values.push_back(top);
    const Ref objects = out.reserve();
    const Ref null = out.addString("$null");
    const Ref array = out.reserve();
    const std::vector<Ref> arrayKeys{out.addKey("NS.objects"), out.addKey("$class")};
    const Ref members = out.reserve();
    out.fillArray(members, std::vector<Ref>(places, out.addUid(2)));
    const std::vector<Ref> arrayValues{members, out.addUid(3)};
    out.fillDictionary(array, arrayKeys, arrayValues);
    const Ref text = out.addString(std::string(length, 't'));
    const Ref description = out.reserve();
    const std::vector<Ref> descriptionKeys{out.addKey("$classname"), out.addKey("$classes")};
    const Ref names = out.reserve();
    const std::vector<Ref> nameValues{out.addString("NSArray"), out.addString("NSObject")};
    out.fillArray(names, nameValues);
    const std::vector<Ref> descriptionValues{nameValues[0], names};
    out.fillDictionary(description, descriptionKeys, descriptionValues);
    out.fillArray(objects, std::vector<Ref>{null, array, text, description});
    values.push_back(objects);
    values.push_back(out.addInteger(100000));
    out.fillDictionary(archive, keys, values);
    return out.finish(archive);
}

}  // namespace hostile
}  // namespace test_support
