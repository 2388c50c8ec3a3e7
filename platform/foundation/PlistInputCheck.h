#pragma once

// Private to the property-list codecs: a screen run before handing outside bytes to libplist, and
// the bound on what a file may stand for once its shared objects are copied into each place.
//
// libplist 2.2 aborts (by assertion) when reading a dictionary whose key is not a string or holds a
// NUL character, which hostile or damaged input can produce; such input is refused up front.
//
// A binary list, and a keyed archive on top of one, may refer to one object from many places;
// libplist copies the object into each place, and so does a Value for its texts (and a walk over a
// Value for everything), so a small file can stand for an exponentially large tree. What a file may
// stand for is bounded by its own bytes: 2 objects per byte plus 4096, and 64 bytes of text and data
// per byte plus 16 MiB. A file whose writer shares no arrays or dictionaries stands for at most one
// object per byte (every object and reference takes at least one), so no such file comes near the
// first bound. Its texts stay within the second when the writer shares a text of at most
// kBytesPerByte bytes (as counted here) in any number of places, since each place takes a byte of
// the file at least, and a longer text in further places only while those places add up to no
// more than kBytesBeyond bytes: what the writers of this layer do (BinaryPlistWriter,
// KeyedArchiveWriter), so that every file they write is read.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace fnd::plistnode {

// What a file may stand for, per byte it holds and beyond that (ExpansionBudget).
inline constexpr std::uint64_t kObjectsPerByte = 2;
inline constexpr std::uint64_t kObjectsBeyond = 4096;
inline constexpr std::uint64_t kBytesPerByte = 64;
inline constexpr std::uint64_t kBytesBeyond = std::uint64_t(16) << 20;
// A text's bytes are counted as built: its characters for ASCII, 3 per UTF-16 unit for the rest
// of a binary list's texts (the most UTF-8 takes for one), the UTF-8 bytes of a Value's text.
inline constexpr std::uint64_t kUtf8BytesPerUnit = 3;

// What a part of a file stands for once copied into each place that refers to it.
struct Expansion {
    std::uint64_t objects = 0;
    // Text and data, in bytes as built (UTF-8 for text).
    std::uint64_t bytes = 0;

    // Sums stop at the largest number instead of wrapping around, so that a sum past any budget
    // stays past it.
    Expansion& operator+=(const Expansion& other) {
        objects = saturatingSum(objects, other.objects);
        bytes = saturatingSum(bytes, other.bytes);
        return *this;
    }

    static std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
        constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
        return a > kMost - b ? kMost : a + b;
    }
};

// The most a file of `fileBytes` bytes may stand for.
class ExpansionBudget {
public:
    explicit ExpansionBudget(std::size_t fileBytes);

    bool allows(const Expansion& expansion) const {
        return expansion.objects <= most_.objects && expansion.bytes <= most_.bytes;
    }
    // Why a file is refused when it stands for more.
    std::string refusal() const;

private:
    Expansion most_;
};

// How a writer refers again to a text it wrote before, so that what it writes stays within the
// budget: a text of at most kBytesPerByte bytes (as readers count them) in any number of places, a
// longer one while its further places, with those of every other long text, add up to no more than
// kBytesBeyond bytes. A text refused is written again in full.
class RepeatedTexts {
public:
    // Whether one more place may refer to a text of `bytes` bytes written before; counted if so.
    bool allowAnother(std::uint64_t bytes) {
        if (bytes <= kBytesPerByte) return true;
        if (bytes > kBytesBeyond - longBytes_) return false;
        longBytes_ += bytes;
        return true;
    }

private:
    // What the further places of long texts add up to (never past kBytesBeyond).
    std::uint64_t longBytes_ = 0;
};

// False when a binary list has a dictionary key that is not a string object, a string object with
// a NUL character, or an object or reference outside the file; or when an XML list holds a NUL
// byte or a character reference to NUL. Also false when a binary list's top object stands for more
// than ExpansionBudget allows, or its objects refer to each other in a cycle. Other damage is left
// to libplist, which reports it. When false, says why in `refusal` (if given); left empty when the
// bytes are no property list at all.
bool acceptableInput(std::string_view bytes, std::string* refusal = nullptr);

}  // namespace fnd::plistnode
