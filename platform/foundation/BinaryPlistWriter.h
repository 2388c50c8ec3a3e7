#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace fnd {

// Lays out a binary property list ("bplist00") in time linear in its size. The caller adds the
// objects in the order they are numbered in the file, each container before its members: reserve()
// the container, add its members, then fill it in with their references. finish() writes the file
// with the given top object.
//
// Equal strings, equal keys, and equal numbers, booleans, dates and references are written once and
// shared; keys are not shared with strings, and data and containers are never shared. With objects
// added in the order of a depth-first walk this is the layout libplist writes, byte for byte.
//
// Text is UTF-8: a string of ASCII characters is written as ASCII, any other as UTF-16 (big-endian,
// with surrogate pairs), a byte that is not part of valid UTF-8 as U+FFFD. A string is cut at its
// first NUL character, as libplist cuts it (readers refuse strings that hold one).
class BinaryPlistWriter {
public:
    // An object's number in the file.
    using Ref = std::uint64_t;

    BinaryPlistWriter();
    BinaryPlistWriter(const BinaryPlistWriter&) = delete;
    BinaryPlistWriter& operator=(const BinaryPlistWriter&) = delete;

    Ref addString(std::string_view text);
    Ref addKey(std::string_view text);
    // Integers are signed 64-bit; the shortest of 1, 2, 4 or 8 bytes that holds the bits is used.
    Ref addInteger(std::int64_t value);
    // Four bytes when single precision holds the value exactly, eight otherwise.
    Ref addReal(double value);
    Ref addBool(bool value);
    Ref addDate(double secondsSince2001);
    Ref addData(const void* bytes, std::size_t size);
    // A keyed archive's reference to one of its objects.
    Ref addUid(std::uint64_t uid);

    // A container whose members are added after it; fill it in before finish().
    Ref reserve();
    void fillArray(Ref container, const std::vector<Ref>& members);
    void fillDictionary(Ref container, const std::vector<Ref>& keys, const std::vector<Ref>& values);

    // The whole file. Every reserved container must have been filled in (std::logic_error
    // otherwise). The writer is empty again afterwards.
    std::string finish(Ref top);

private:
    // What two objects must share to be written once.
    enum class Kind : std::uint8_t { Unshared, String, Key, Scalar, Reserved, Array, Dictionary };
    struct Object {
        Kind kind;
        // Scalars: their encoding in scalarBytes_; containers: their members in references_ (a
        // dictionary's keys, then its values).
        std::size_t begin;
        std::size_t length;
    };
    struct SameObjectHash {
        const BinaryPlistWriter* writer;
        std::size_t operator()(Ref ref) const;
    };
    struct SameObject {
        const BinaryPlistWriter* writer;
        bool operator()(Ref a, Ref b) const;
    };

    std::string_view encodingOf(const Object& object) const;
    // Ends the scalar whose encoding was appended to scalarBytes_ from `begin` on: the object of an
    // equal one added before, or a new object.
    Ref endScalar(Kind kind, std::size_t begin);
    Ref addText(Kind kind, std::string_view text);
    void fill(Ref container, Kind kind, const std::vector<Ref>& first, const std::vector<Ref>* second);

    std::vector<Object> objects_;
    std::string scalarBytes_;
    std::vector<Ref> references_;
    std::unordered_set<Ref, SameObjectHash, SameObject> shared_;
};

}  // namespace fnd
