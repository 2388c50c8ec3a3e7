#include "BinaryPlistWriter.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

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
unsigned bytesFor(std::uint64_t value) {
    unsigned width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    return width;
}

// log2 of a width of 1, 2, 4 or 8.
std::uint8_t widthCode(unsigned width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

void appendBigEndian(std::string& out, std::uint64_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void appendInteger(std::string& out, std::uint64_t bits) {
    const unsigned width = widthOf(bits);
    out += static_cast<char>(kInteger | widthCode(width));
    appendBigEndian(out, bits, width);
}

void appendMarker(std::string& out, std::uint8_t marker, std::uint64_t count) {
    if (count < kCountFollows) {
        out += static_cast<char>(marker | count);
        return;
    }
    out += static_cast<char>(marker | kCountFollows);
    appendInteger(out, count);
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

BinaryPlistWriter::BinaryPlistWriter() : shared_(64, SameObjectHash{this}, SameObject{this}) {}

std::size_t BinaryPlistWriter::SameObjectHash::operator()(Ref ref) const {
    const Object& object = writer->objects_[ref];
    return std::hash<std::string_view>{}(writer->encodingOf(object)) ^ static_cast<std::size_t>(object.kind);
}

bool BinaryPlistWriter::SameObject::operator()(Ref a, Ref b) const {
    const Object& first = writer->objects_[a];
    const Object& second = writer->objects_[b];
    return first.kind == second.kind && writer->encodingOf(first) == writer->encodingOf(second);
}

std::string_view BinaryPlistWriter::encodingOf(const Object& object) const {
    return std::string_view(scalarBytes_).substr(object.begin, object.length);
}

BinaryPlistWriter::Ref BinaryPlistWriter::endScalar(Kind kind, std::size_t begin) {
    const Ref ref = objects_.size();
    objects_.push_back({kind, begin, scalarBytes_.size() - begin});
    if (kind == Kind::Unshared) return ref;
    const auto [existing, added] = shared_.insert(ref);
    if (added) return ref;
    objects_.pop_back();
    scalarBytes_.resize(begin);
    return *existing;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addText(Kind kind, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const std::size_t begin = scalarBytes_.size();
    if (isAscii(text)) {
        appendMarker(scalarBytes_, kAscii, text.size());
        scalarBytes_ += text;
    } else {
        const std::u16string units = utf16Of(text);
        appendMarker(scalarBytes_, kUtf16, units.size());
        for (const char16_t unit : units) appendBigEndian(scalarBytes_, unit, 2);
    }
    return endScalar(kind, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(std::string_view text) { return addText(Kind::String, text); }

BinaryPlistWriter::Ref BinaryPlistWriter::addKey(std::string_view text) { return addText(Kind::Key, text); }

BinaryPlistWriter::Ref BinaryPlistWriter::addInteger(std::int64_t value) {
    const std::size_t begin = scalarBytes_.size();
    appendInteger(scalarBytes_, static_cast<std::uint64_t>(value));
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
    return endScalar(Kind::Unshared, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(std::uint64_t uid) {
    const std::size_t begin = scalarBytes_.size();
    const unsigned width = widthOf(uid);
    scalarBytes_ += static_cast<char>(kUid | (width - 1));
    appendBigEndian(scalarBytes_, uid, width);
    return endScalar(Kind::Scalar, begin);
}

BinaryPlistWriter::Ref BinaryPlistWriter::reserve() {
    objects_.push_back({Kind::Reserved, 0, 0});
    return objects_.size() - 1;
}

void BinaryPlistWriter::fill(Ref container, Kind kind, const std::vector<Ref>& first, const std::vector<Ref>* second) {
    if (container >= objects_.size() || objects_[container].kind != Kind::Reserved)
        throw std::logic_error("binary property list: filling an object that is not a reserved container");
    Object& object = objects_[container];
    object.kind = kind;
    object.begin = references_.size();
    object.length = first.size();
    references_.insert(references_.end(), first.begin(), first.end());
    if (second != nullptr) references_.insert(references_.end(), second->begin(), second->end());
}

void BinaryPlistWriter::fillArray(Ref container, const std::vector<Ref>& members) {
    fill(container, Kind::Array, members, nullptr);
}

void BinaryPlistWriter::fillDictionary(Ref container, const std::vector<Ref>& keys, const std::vector<Ref>& values) {
    if (keys.size() != values.size())
        throw std::logic_error("binary property list: a dictionary needs as many values as keys");
    fill(container, Kind::Dictionary, keys, &values);
}

std::string BinaryPlistWriter::finish(Ref top) {
    const std::uint64_t count = objects_.size();
    if (top >= count) throw std::logic_error("binary property list: the top object was never added");
    const unsigned referenceWidth = bytesFor(count);
    std::string out;
    out.reserve(kMagic.size() + scalarBytes_.size() + references_.size() * referenceWidth + 9 * count + kTrailerSize);
    out += kMagic;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(count);
    for (const Object& object : objects_) {
        offsets.push_back(out.size());
        switch (object.kind) {
        case Kind::Reserved: throw std::logic_error("binary property list: a reserved container was never filled in");
        case Kind::Array:
        case Kind::Dictionary: {
            const std::size_t members = object.kind == Kind::Array ? object.length : 2 * object.length;
            appendMarker(out, object.kind == Kind::Array ? kArray : kDictionary, object.length);
            for (std::size_t i = 0; i < members; ++i) appendBigEndian(out, references_[object.begin + i], referenceWidth);
            break;
        }
        default: out += encodingOf(object); break;
        }
    }
    const std::uint64_t tableOffset = out.size();
    const unsigned offsetWidth = bytesFor(tableOffset);
    for (const std::uint64_t offset : offsets) appendBigEndian(out, offset, offsetWidth);
    out.append(5, '\0');
    out += static_cast<char>(0);  // sort version
    out += static_cast<char>(offsetWidth);
    out += static_cast<char>(referenceWidth);
    appendBigEndian(out, count, 8);
    appendBigEndian(out, top, 8);
    appendBigEndian(out, tableOffset, 8);

    shared_.clear();
    objects_.clear();
    scalarBytes_.clear();
    references_.clear();
    return out;
}

}  // namespace fnd
