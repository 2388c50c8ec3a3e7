#pragma once

// Private to the property-list codecs: what reading a file may cost in memory, and what each part of
// it costs once read.
//
// A binary list may refer to one object from many places, and libplist copies the object into each
// place (a keyed archive's reader copies a text into each place that refers to it), so a small file
// can stand for a far larger tree. What reading a file may take is bounded by its own size:
// kBudgetPerFileByte bytes of memory for each byte of the file, and kBudgetBeyond besides. The
// readers count what they build against that before they build it:
// - every object libplist builds costs kNodeBytes, and its text or data once more (libplist's copy);
// - every Value built from an object costs kValueBytes, and its text (beyond kInlineTextBytes) or
//   data once more (the Value's copy).
// The constants hold what this platform's allocator hands out for a node, a Value in its array or
// dictionary, an array or dictionary of its own and the rounding of a copied text, so that what a
// reader counts is never less than what it takes.
//
// The writers of this layer keep every file they write within the budget (BinaryPlistWriter,
// KeyedArchiveWriter). An object written in full, with its offset and its reference, takes 7 bytes
// at least in a file of more than 65,535 objects; its cost in the writers' reckoning (writtenCost)
// is within kBudgetPerFileByte times that, and the objects of smaller files cost less than
// kSmallListBytes together beyond what their bytes allow. Referring to an object again costs a
// reader far more than the reference takes, so the writers do it only as far as kSharingBeyond
// allows (with what the file's own bytes allow and its objects have not used), and a keyed archive
// writer refers to a text of more than kInlineTextBytes again only while the copies this adds stay
// within kRepeatedTextBytes: kSmallListBytes, kSharingBeyond and kRepeatedTextBytes add up to
// kBudgetBeyond.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace fnd::plistnode {

inline constexpr std::uint64_t kBudgetPerFileByte = 40;
inline constexpr std::uint64_t kBudgetBeyond = std::uint64_t(48) << 20;

inline constexpr std::uint64_t kNodeBytes = 128;
inline constexpr std::uint64_t kValueBytes = 144;
// A Value keeps a text of up to this many bytes in itself.
inline constexpr std::uint64_t kInlineTextBytes = 15;
// A text's bytes are counted as built: its characters for ASCII, 3 per UTF-16 unit for the rest of
// a binary list's texts (the most UTF-8 takes for one), the UTF-8 bytes of a Value's text.
inline constexpr std::uint64_t kUtf8BytesPerUnit = 3;

// The writers' share of kBudgetBeyond (see above).
inline constexpr std::uint64_t kSmallListBytes = std::uint64_t(10) << 20;
inline constexpr std::uint64_t kSharingBeyond = std::uint64_t(32) << 20;
inline constexpr std::uint64_t kRepeatedTextBytes = std::uint64_t(6) << 20;
static_assert(kSmallListBytes + kSharingBeyond + kRepeatedTextBytes == kBudgetBeyond);

// Whether the objects of a file are read into Values (a property list) or stay nodes that a reader
// of its own decodes (a keyed archive, which counts what it decodes itself).
enum class Reading { Values, Nodes };

// What one object costs a writer's readers in one place, `textBytes` of text or data included: a
// node and a Value, and three copies of the text (libplist's, the Value's, and for a keyed archive
// the copy its reader keeps of each decoded object).
inline constexpr std::uint64_t writtenCost(std::uint64_t textBytes) {
    return kNodeBytes + kValueBytes + 3 * textBytes;
}
static_assert(writtenCost(0) <= kBudgetPerFileByte * 7);

// Sums stop at the largest number instead of wrapping around, so that a sum past any budget stays
// past it.
inline std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    return a > kMost - b ? kMost : a + b;
}

// What reading one file may still take; the readers charge what they build against it.
class ReadingBudget {
public:
    explicit ReadingBudget(std::size_t fileBytes);

    // Whether `bytes` more stay within the budget.
    bool allows(std::uint64_t bytes) const { return bytes <= limit_ - charged_; }
    // Charges `bytes`; false, with nothing charged, when they do not fit.
    bool charge(std::uint64_t bytes);
    // Why a file is refused when reading it would take more.
    std::string refusal() const;

private:
    std::uint64_t limit_;
    std::uint64_t charged_ = 0;
};

}  // namespace fnd::plistnode
