#include "BinaryPlistWriter.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "ReadingBudget.h"
#include "Utf8.h"

namespace fnd {

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// Object markers: the high nibble names the kind, the low one a size or a count.
constexpr std::uint8_t kFalse = 0x08;
constexpr std::uint8_t kTrue = 0x09;
constexpr std::uint8_t kInteger = 0x10;
constexpr std::uint8_t kReal = 0x20;
constexpr std::uint8_t kDate = 0x33;
constexpr std::uint8_t kData = 0x40;
constexpr std::uint8_t kAscii = 0x50;
constexpr std::uint8_t kUtf16 = 0x60;
constexpr std::uint8_t kUid = 0x80;
constexpr std::uint8_t kArray = 0xa0;
constexpr std::uint8_t kDictionary = 0xd0;
// A count of 15 or more follows the marker as an integer object.
constexpr std::uint8_t kCountFollows = 0x0f;

// The bytes (1, 2, 4 or 8) that hold `value` without its leading zero bytes: the width of integers
// and references to keyed-archive objects.
unsigned widthOf(std::uint64_t value) {
    if (value <= 0xff) return 1;
    if (value <= 0xffff) return 2;
    if (value <= 0xffffffff) return 4;
    return 8;
}

// The fewest bytes (1 to 8) that hold `value`: the width of references and offsets.
unsigned bytesFor(std::uint64_t value) { return value == 0 ? 1 : static_cast<unsigned>((std::bit_width(value) + 7) / 8); }

// log2 of a width of 1, 2, 4 or 8.
std::uint8_t widthCode(unsigned width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

// Writes the `width` low bytes of `value` at `to`, the most significant first; gives their end.
char* putBigEndian(char* to, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) *to++ = static_cast<char>((value >> (8 * i)) & 0xff);
    return to;
}

// The marker of an object of `count` elements or bytes, the count following it as an integer
// object when the marker cannot hold it; gives the end.
char* putMarker(char* to, std::uint8_t marker, std::uint64_t count) {
    if (count < kCountFollows) {
        *to++ = static_cast<char>(marker | count);
        return to;
    }
    *to++ = static_cast<char>(marker | kCountFollows);
    const unsigned width = widthOf(count);
    *to++ = static_cast<char>(kInteger | widthCode(width));
    return putBigEndian(to, count, width);
}

std::size_t markerSize(std::uint64_t count) { return count < kCountFollows ? 1 : 2 + widthOf(count); }

// The longest marker: one byte, an integer marker and eight bytes of count.
constexpr std::size_t kLongestMarker = 10;

void appendBigEndian(std::string& out, std::uint64_t value, unsigned width) {
    char bytes[8];
    out.append(bytes, putBigEndian(bytes, value, width));
}

void appendMarker(std::string& out, std::uint8_t marker, std::uint64_t count) {
    char bytes[kLongestMarker];
    out.append(bytes, putMarker(bytes, marker, count));
}

void appendDouble(std::string& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendBigEndian(out, bits, 8);
}

// Whether single precision holds `value` exactly (infinities included, NaN not).
bool fitsFloat(double value) {
    if (std::isnan(value)) return false;
    if (std::isinf(value)) return true;
    if (std::fabs(value) > FLT_MAX) return false;
    return static_cast<double>(static_cast<float>(value)) == value;
}

// A count or a place as kept: objects, references and bytes number fewer than 2^32 (a file that
// libplist can read is smaller still).
std::uint32_t narrow(std::size_t value) {
    if (value >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("binary property list: 2^32 objects, references or bytes");
    return static_cast<std::uint32_t>(value);
}

std::u16string utf16Of(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = Utf8::next(text, i);
        if (code < 0x10000) {
            units += static_cast<char16_t>(code);
        } else {
            units += static_cast<char16_t>(0xd800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xdc00 + ((code - 0x10000) & 0x3ff));
        }
    }
    return units;
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string_view BinaryPlistWriter::encodingOf(const Object& object) const {
    return std::string_view(scalarBytes_).substr(object.begin, object.length);
}

BinaryPlistWriter::Ref BinaryPlistWriter::endScalar(Kind kind, std::size_t begin, std::uint64_t textBytes) {
    const Ref ref = narrow(objects_.size());
    objects_.push_back({narrow(begin), narrow(scalarBytes_.size() - begin), kind});
    if (kind != Kind::Unshared) {
        const std::string_view encoding = encodingOf(objects_.back());
        const std::size_t hash = std::hash<std::string_view>{}(encoding) ^ static_cast<std::size_t>(kind);
        const Ref shared = shared_.findOrAdd(hash, ref, [&](Ref other) {
            return objects_[other].kind == kind && encodingOf(objects_[other]) == encoding;
        });
        if (shared != ref) {
            objects_.pop_back();
            scalarBytes_.resize(begin);
            return placeAgain(shared, textBytes);
        }
    }
    countPlace(plistnode::writtenCost(textBytes));
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::referAgain(Ref object) {
    if (object >= objects_.size() || objects_[object].kind == Kind::Reserved || objects_[object].kind == Kind::Array ||
        objects_[object].kind == Kind::Dictionary)
        throw std::logic_error("binary property list: only a scalar added before may be referred to again");
    return placeAgain(object, textBytesOf(objects_[object]));
}

BinaryPlistWriter::Ref BinaryPlistWriter::placeAgain(Ref object, std::uint64_t textBytes) {
    const std::uint64_t cost = plistnode::writtenCost(textBytes);
    if (mayShare(cost)) {
        countPlace(cost);
        return object;
    }
    // Written again, and left out of the look for equal ones.
    const std::string encoding(encodingOf(objects_[object]));
    const std::size_t begin = scalarBytes_.size();
    scalarBytes_ += encoding;
    return endScalar(Kind::Unshared, begin, textBytes);
}

std::uint64_t BinaryPlistWriter::textBytesOf(const Object& object) const {
    const std::string_view encoding = encodingOf(object);
    const std::uint8_t kind = static_cast<std::uint8_t>(encoding[0]) & 0xf0;
    if (kind != kData && kind != kAscii && kind != kUtf16) return 0;
    std::uint64_t count = static_cast<std::uint8_t>(encoding[0]) & 0x0f;
    if (count == kCountFollows) {
        const unsigned width = 1u << (static_cast<std::uint8_t>(encoding[1]) & 0x0f);
        count = 0;
        for (unsigned i = 0; i < width; ++i) count = (count << 8) | static_cast<std::uint8_t>(encoding[2 + i]);
    }
    return kind == kUtf16 ? plistnode::kUtf8BytesPerUnit * count : count;
}

void BinaryPlistWriter::countPlace(std::uint64_t cost) {
    ++places_;
    placedCost_ = plistnode::saturatingSum(placedCost_, cost);
}

// The file holds at least the magic and the trailer, the objects' own bytes (a container's marker
// at least), a reference for each place but the top (the one asked about included) and an offset
// for each object, each as wide as what is written so far needs: widths only grow as the file does.
// Objects written in full pay for themselves in a file of more than 65,535 objects, and those of a
// smaller one leave readers plistnode::kSmallListBytes at most beyond what their bytes allow
// (ReadingBudget.h), so sharing within this keeps the whole file within readers' budget.
bool BinaryPlistWriter::mayShare(std::uint64_t cost) const {
    const std::uint64_t objects = objects_.size();
    const std::uint64_t beforeTable = kMagic.size() + scalarBytes_.size() + containers_ + places_ * bytesFor(objects);
    const std::uint64_t least = beforeTable + objects * bytesFor(beforeTable) + kTrailerSize;
    return plistnode::saturatingSum(placedCost_, cost) <= plistnode::kBudgetPerFileByte * least + plistnode::kSharingBeyond;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addText(Kind kind, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const std::size_t begin = scalarBytes_.size();
    std::uint64_t textBytes = 0;
    if (isAscii(text)) {
        appendMarker(scalarBytes_, kAscii, text.size());
        scalarBytes_ += text;
        textBytes = text.size();
    } else {
        const std::u16string units = utf16Of(text);
        appendMarker(scalarBytes_, kUtf16, units.size());
        for (const char16_t unit : units) appendBigEndian(scalarBytes_, unit, 2);
        textBytes = plistnode::kUtf8BytesPerUnit * units.size();
    }
    return endScalar(kind, begin, textBytes);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(std::string_view text) { return addText(Kind::String, text); }

BinaryPlistWriter::Ref BinaryPlistWriter::addDistinctString(std::string_view text) { return addText(Kind::Unshared, text); }

BinaryPlistWriter::Ref BinaryPlistWriter::addKey(std::string_view text) { return addText(Kind::Key, text); }

BinaryPlistWriter::Ref BinaryPlistWriter::addInteger(std::int64_t value) {
    const std::size_t begin = scalarBytes_.size();
    const auto bits = static_cast<std::uint64_t>(value);
    const unsigned width = widthOf(bits);
    scalarBytes_ += static_cast<char>(kInteger | widthCode(width));
    appendBigEndian(scalarBytes_, bits, width);
    return endScalar(Kind::Scalar, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value) {
    const std::size_t begin = scalarBytes_.size();
    if (fitsFloat(value)) {
        const float single = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        scalarBytes_ += static_cast<char>(kReal | 2);
        appendBigEndian(scalarBytes_, bits, 4);
    } else {
        scalarBytes_ += static_cast<char>(kReal | 3);
        appendDouble(scalarBytes_, value);
    }
    return endScalar(Kind::Scalar, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBool(bool value) {
    const std::size_t begin = scalarBytes_.size();
    scalarBytes_ += static_cast<char>(value ? kTrue : kFalse);
    return endScalar(Kind::Scalar, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDate(double secondsSince2001) {
    const std::size_t begin = scalarBytes_.size();
    scalarBytes_ += static_cast<char>(kDate);
    appendDouble(scalarBytes_, secondsSince2001);
    return endScalar(Kind::Scalar, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addData(const void* bytes, std::size_t size) {
    const std::size_t begin = scalarBytes_.size();
    appendMarker(scalarBytes_, kData, size);
    if (size > 0) scalarBytes_.append(static_cast<const char*>(bytes), size);
    return endScalar(Kind::Unshared, begin, size);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(std::uint64_t uid) {
    const std::size_t begin = scalarBytes_.size();
    const unsigned width = widthOf(uid);
    scalarBytes_ += static_cast<char>(kUid | (width - 1));
    appendBigEndian(scalarBytes_, uid, width);
    return endScalar(Kind::Unshared, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::reserve() {
    const Ref ref = narrow(objects_.size());
    objects_.push_back({0, 0, Kind::Reserved});
    ++containers_;
    countPlace(plistnode::writtenCost(0));
    return ref;
}

void BinaryPlistWriter::fill(Ref container, Kind kind, std::span<const Ref> first, std::span<const Ref> second) {
    if (container >= objects_.size() || objects_[container].kind != Kind::Reserved)
        throw std::logic_error("binary property list: filling an object that is not a reserved container");
    Object& object = objects_[container];
    object.kind = kind;
    object.begin = narrow(references_.size());
    object.length = narrow(first.size());
    references_.insert(references_.end(), first.begin(), first.end());
    references_.insert(references_.end(), second.begin(), second.end());
}

void BinaryPlistWriter::fillArray(Ref container, std::span<const Ref> members) {
    fill(container, Kind::Array, members, {});
}

void BinaryPlistWriter::fillDictionary(Ref container, std::span<const Ref> keys, std::span<const Ref> values) {
    if (keys.size() != values.size())
        throw std::logic_error("binary property list: a dictionary needs as many values as keys");
    fill(container, Kind::Dictionary, keys, values);
}

std::size_t BinaryPlistWriter::sizeInFile(const Object& object, unsigned referenceWidth) const {
    switch (object.kind) {
    case Kind::Reserved: throw std::logic_error("binary property list: a reserved container was never filled in");
    case Kind::Array: return markerSize(object.length) + object.length * referenceWidth;
    case Kind::Dictionary: return markerSize(object.length) + 2 * object.length * referenceWidth;
    default: return object.length;
    }
}

std::string BinaryPlistWriter::finish(Ref top) {
    const std::uint64_t count = objects_.size();
    if (top >= count) throw std::logic_error("binary property list: the top object was never added");
    const unsigned referenceWidth = bytesFor(count);
    // The objects' sizes first: the file is made at its size and each object written in place, its
    // offset beside it in the table that follows the objects.
    std::uint64_t tableOffset = kMagic.size();
    for (const Object& object : objects_) tableOffset += sizeInFile(object, referenceWidth);
    const unsigned offsetWidth = bytesFor(tableOffset);
    std::string out(tableOffset + count * offsetWidth + kTrailerSize, '\0');
    char* const file = out.data();
    char* to = std::copy(kMagic.begin(), kMagic.end(), file);
    char* offset = file + tableOffset;
    for (const Object& object : objects_) {
        offset = putBigEndian(offset, static_cast<std::uint64_t>(to - file), offsetWidth);
        if (object.kind == Kind::Array || object.kind == Kind::Dictionary) {
            to = putMarker(to, object.kind == Kind::Array ? kArray : kDictionary, object.length);
            const std::size_t members = object.kind == Kind::Array ? object.length : 2 * std::size_t(object.length);
            for (std::size_t i = 0; i < members; ++i) to = putBigEndian(to, references_[object.begin + i], referenceWidth);
        } else {
            const std::string_view encoding = encodingOf(object);
            to = std::copy(encoding.begin(), encoding.end(), to);
        }
    }
    // The trailer: five unused bytes and the sort version (all 0), the widths, the object count,
    // the top object and where the offset table starts.
    char* trailer = offset + 6;
    *trailer++ = static_cast<char>(offsetWidth);
    *trailer++ = static_cast<char>(referenceWidth);
    trailer = putBigEndian(trailer, count, 8);
    trailer = putBigEndian(trailer, top, 8);
    putBigEndian(trailer, tableOffset, 8);

    shared_.clear();
    places_ = 0;
    containers_ = 0;
    placedCost_ = 0;
    objects_.clear();
    scalarBytes_.clear();
    references_.clear();
    return out;
}

}  // namespace fnd
