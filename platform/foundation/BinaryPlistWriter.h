#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ReadingBudget.h"
#include "UniqueIndex.h"

namespace fnd {

// Lays out a binary property list ("bplist00") in time linear in its size. The caller adds the
// objects in the order they are numbered in the file, each container before its members: reserve()
// the container, add its members, then fill it in with their references. finish() writes the file
// with the given top object.
//
// Equal strings, equal keys, and equal numbers, booleans and dates are written once and shared;
// keys are not shared with strings, and data and containers are never shared. Keyed-archive
// references (UIDs) are shared by the caller, which adds each once and asks referAgain() for each
// further place. Each further place of an object costs readers as much as the object written in
// full (plistnode::writtenCost, ReadingBudget.h) but takes only a reference in the file, so an
// object is shared only while what its readers take for everything placed so far stays within what
// the bytes written so far allow them, and plistnode::kSharingBeyond; it is written again in full
// after that. So readers take every file written whole. With objects added in the order of a
// depth-first walk, and none written again, this is the layout libplist writes, byte for byte.
//
// Text is UTF-8: a string of ASCII characters is written as ASCII, any other as UTF-16 (big-endian,
// with surrogate pairs), a byte that is not part of valid UTF-8 as U+FFFD. A string is cut at its
// first NUL character, as libplist cuts it (readers refuse strings that hold one).
//
// A file holds fewer than 2^32 objects, references and bytes of text and data (std::length_error
// beyond; libplist reads no file of 4 GiB).
class BinaryPlistWriter {
public:
    // An object's number in the file.
    using Ref = std::uint64_t;

    BinaryPlistWriter() = default;
    BinaryPlistWriter(const BinaryPlistWriter&) = delete;
    BinaryPlistWriter& operator=(const BinaryPlistWriter&) = delete;

    Ref addString(std::string_view text);
    // A string written without a look for an equal one, and never found by one: for a string that
    // differs, as written (cut at NUL, bad bytes replaced), from every other string added before or
    // after (then laid out as addString() would), or one that must not be shared.
    Ref addDistinctString(std::string_view text);
    Ref addKey(std::string_view text);
    // Integers are signed 64-bit; the shortest of 1, 2, 4 or 8 bytes that holds the bits is used.
    Ref addInteger(std::int64_t value);
    // Four bytes when single precision holds the value exactly, eight otherwise.
    Ref addReal(double value);
    Ref addBool(bool value);
    Ref addDate(double secondsSince2001);
    Ref addData(const void* bytes, std::size_t size);
    // A keyed archive's reference to one of its objects, a new object each time (see above).
    Ref addUid(std::uint64_t uid);
    // One more place that refers to `object`, a string, key, number, boolean, date, data or UID
    // added before: the object itself while readers allow it (see above), else a copy written in
    // full (std::logic_error for a container).
    Ref referAgain(Ref object);

    // A container whose members are added after it; fill it in before finish().
    Ref reserve();
    void fillArray(Ref container, std::span<const Ref> members);
    void fillDictionary(Ref container, std::span<const Ref> keys, std::span<const Ref> values);

    // The whole file. Every reserved container must have been filled in (std::logic_error
    // otherwise). The writer is empty again afterwards.
    std::string finish(Ref top);

private:
    // What two objects must share to be written once.
    enum class Kind : std::uint8_t { Unshared, String, Key, Scalar, Reserved, Array, Dictionary };
    struct Object {
        // Scalars: their encoding in scalarBytes_, `length` bytes; containers: their members in
        // references_, `length` of them (a dictionary's keys, then as many values).
        std::uint32_t begin;
        std::uint32_t length;
        Kind kind;
    };
    std::string_view encodingOf(const Object& object) const;
    std::size_t sizeInFile(const Object& object, unsigned referenceWidth) const;
    // Ends the scalar whose encoding was appended to scalarBytes_ from `begin` on: the object of an
    // equal one added before (referAgain), or a new object. `textBytes`: what readers count for its
    // text or data.
    Ref endScalar(Kind kind, std::size_t begin, std::uint64_t textBytes = 0);
    // One more place of `object`, a scalar with `textBytes` of text or data (see referAgain()).
    Ref placeAgain(Ref object, std::uint64_t textBytes);
    // What readers count for the text or data of a scalar.
    std::uint64_t textBytesOf(const Object& object) const;
    // Counts a place handed out, of an object that costs readers `cost` there.
    void countPlace(std::uint64_t cost);
    // Whether one more place costing readers `cost` may refer to an object written before.
    bool mayShare(std::uint64_t cost) const;
    Ref addText(Kind kind, std::string_view text);
    void fill(Ref container, Kind kind, std::span<const Ref> first, std::span<const Ref> second);

    std::vector<Object> objects_;
    std::string scalarBytes_;
    // The members of the containers, as object numbers (below 2^32).
    std::vector<std::uint32_t> references_;
    // The objects to share, by their kind and encoding.
    UniqueIndex shared_;
    // Places handed out so far (each but the top becomes a reference), the containers among them,
    // and what readers take for all of them (plistnode::writtenCost).
    std::uint64_t places_ = 0;
    std::uint64_t containers_ = 0;
    std::uint64_t placedCost_ = 0;
};

}  // namespace fnd
