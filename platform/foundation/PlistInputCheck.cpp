#include "PlistInputCheck.h"

#include "XmlPlistShape.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fnd::plistnode {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::string deeperThanTheLimit() { return "nested more than " + std::to_string(kMaxDepth) + " levels deep"; }

// The object table of a binary list, read with bounds checks throughout.
class BinaryList {
public:
    BinaryList(std::string_view bytes, ReadingBudget& budget, Reading reading)
        : bytes_(bytes), budget_(budget), reading_(reading) {}

    // Why acceptable() said no, when the list is whole but refused; empty for damage.
    const std::string& refusal() const { return refusal_; }

    bool acceptable() {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerSize) return true;  // libplist refuses it
        const std::size_t trailer = bytes_.size() - kTrailerSize;
        offsetSize_ = static_cast<std::uint8_t>(bytes_[trailer + 6]);
        referenceSize_ = static_cast<std::uint8_t>(bytes_[trailer + 7]);
        count_ = readBigEndian(bytes_, trailer + 8, 8);
        tableOffset_ = readBigEndian(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8) return false;
        if (tableOffset_ > trailer || count_ > (trailer - tableOffset_) / offsetSize_) return false;
        // Each stored object once, however many entries of the offset table name it.
        std::vector<bool> checked(tableOffset_, false);
        for (std::uint64_t object = 0; object < count_; ++object) {
            const std::optional<std::size_t> offset = offsetOf(object);
            if (!offset) return false;
            if (checked[*offset]) continue;
            checked[*offset] = true;
            if (!objectAcceptable(*offset)) return false;
        }
        return treeBounded(readBigEndian(bytes_, trailer + 16, 8));
    }

private:
    // Where the references of a container start and how many there are: arrays and sets hold
    // their members, dictionaries their keys and then their values. Other objects hold none.
    struct References {
        std::size_t start = 0;
        std::uint64_t count = 0;
        bool container = false;
    };

    std::optional<References> referencesOf(std::size_t offset) const {
        const std::uint8_t type = static_cast<std::uint8_t>(bytes_[offset]) >> 4;
        if (type != 0xa && type != 0xc && type != 0xd) return References{};
        const auto counted = countAt(offset);
        if (!counted) return std::nullopt;
        const auto [count, start] = *counted;
        const std::uint64_t perEntry = type == 0xd ? 2 : 1;
        if (!fits(start, count, perEntry * referenceSize_)) return std::nullopt;
        return References{start, count * perEntry, true};
    }

    // What reading the object at `offset` itself costs (ReadingBudget.h): libplist's node and its
    // copy of the text or data, and when read into Values, the Value and its copy (a UID is read as
    // a dictionary of one entry, three Values). Nothing when the text or data would not fit in the
    // file.
    std::optional<std::uint64_t> ownCost(std::size_t offset) const {
        const std::uint8_t type = static_cast<std::uint8_t>(bytes_[offset]) >> 4;
        std::uint64_t text = 0;
        if (type == 0x4 || type == 0x5 || type == 0x6) {
            const auto counted = countAt(offset);
            if (!counted) return std::nullopt;
            const auto [count, start] = *counted;
            if (!fits(start, count, type == 0x6 ? 2 : 1)) return std::nullopt;
            text = type == 0x6 ? kUtf8BytesPerUnit * count : count;
        }
        if (reading_ == Reading::Nodes) return kNodeBytes + text;
        if (type == 0x8) return kNodeBytes + 3 * kValueBytes;
        const bool keptInTheValue = type != 0x4 && text <= kInlineTextBytes;
        return kNodeBytes + text + kValueBytes + (keptInTheValue ? 0 : text);
    }

    // Whether the tree libplist builds from the top object nests no deeper than kMaxDepth and its
    // reading stays within the budget: each object's cost and the levels it nests are counted once
    // and added wherever it is referred to, so the walk ends as soon as a sum passes the budget or
    // a path nests too deep, and its own stack never holds more than kMaxDepth containers. A
    // reference back to an object still being counted (a cycle) or outside the table is refused.
    bool treeBounded(std::uint64_t top) {
        enum class Count : std::uint8_t { NotStarted, Counting, Done };
        struct Frame {
            std::uint64_t object;
            References references;
            std::uint64_t next;
            std::uint64_t cost;
            // The most levels the members counted so far nest.
            std::uint16_t memberLevels;
        };
        struct Counted {
            std::uint64_t cost = 0;
            std::uint16_t levels = 0;
        };
        std::vector<Count> state(count_, Count::NotStarted);
        std::vector<Counted> counted(count_);
        std::vector<Frame> stack;
        const auto open = [&](std::uint64_t object) {
            const std::optional<std::size_t> offset = offsetOf(object);
            if (!offset) return false;
            const std::optional<References> references = referencesOf(*offset);
            const std::optional<std::uint64_t> cost = ownCost(*offset);
            if (!references || !cost) return false;
            if (references->container && stack.size() >= std::size_t(kMaxDepth)) return refuse(deeperThanTheLimit());
            state[object] = Count::Counting;
            stack.push_back(Frame{object, *references, 0, *cost, 0});
            return true;
        };
        // Adds what a member stands for to its container, the frame on top.
        const auto add = [&](const Counted& member) {
            Frame& frame = stack.back();
            frame.cost = saturatingSum(frame.cost, member.cost);
            frame.memberLevels = std::max(frame.memberLevels, member.levels);
            if (stack.size() + member.levels > std::size_t(kMaxDepth)) return refuse(deeperThanTheLimit());
            if (!budget_.allows(frame.cost)) return refuse(budget_.refusal());
            return true;
        };
        if (top >= count_ || !open(top)) return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.references.count) {
                const std::uint64_t child =
                    readBigEndian(bytes_, frame.references.start + frame.next * referenceSize_, referenceSize_);
                ++frame.next;
                if (child >= count_) return false;
                if (state[child] == Count::Counting) return refuse("its objects refer to each other in a cycle");
                if (state[child] == Count::NotStarted) {
                    if (!open(child)) return false;
                    continue;
                }
                if (!add(counted[child])) return false;
                continue;
            }
            const Counted done{frame.cost, static_cast<std::uint16_t>(frame.memberLevels + (frame.references.container ? 1 : 0))};
            state[frame.object] = Count::Done;
            counted[frame.object] = done;
            stack.pop_back();
            if (!stack.empty()) {
                if (!add(done)) return false;
            } else if (!budget_.charge(done.cost)) {
                // The top object, a leaf or not.
                return refuse(budget_.refusal());
            }
        }
        return true;
    }

    std::optional<std::size_t> offsetOf(std::uint64_t object) const {
        if (object >= count_) return std::nullopt;
        const std::uint64_t offset = readBigEndian(bytes_, tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= tableOffset_) return std::nullopt;
        return static_cast<std::size_t>(offset);
    }

    // The element count of the object at `offset` and where its contents start.
    std::optional<std::pair<std::uint64_t, std::size_t>> countAt(std::size_t offset) const {
        const std::uint8_t marker = static_cast<std::uint8_t>(bytes_[offset]);
        if ((marker & 0x0f) != 0x0f) return std::make_pair(std::uint64_t(marker & 0x0f), offset + 1);
        if (offset + 2 > tableOffset_) return std::nullopt;
        const std::uint8_t intMarker = static_cast<std::uint8_t>(bytes_[offset + 1]);
        if ((intMarker & 0xf0) != 0x10 || (intMarker & 0x0f) > 3) return std::nullopt;
        const std::size_t size = std::size_t(1) << (intMarker & 0x0f);
        if (offset + 2 + size > tableOffset_) return std::nullopt;
        return std::make_pair(readBigEndian(bytes_, offset + 2, size), offset + 2 + size);
    }

    // Whether `count` elements of `width` bytes fit between `start` and the offset table.
    bool fits(std::size_t start, std::uint64_t count, std::size_t width) const {
        return start <= tableOffset_ && count <= (tableOffset_ - start) / width;
    }

    bool isString(std::uint64_t object) const {
        const std::optional<std::size_t> offset = offsetOf(object);
        if (!offset) return false;
        const std::uint8_t type = static_cast<std::uint8_t>(bytes_[*offset]) >> 4;
        return type == 0x5 || type == 0x6;
    }

    // Whether the object at `offset` is well formed: data and strings within the file, strings
    // without NUL characters, dictionaries with keys that are strings. What these checks read adds
    // up to no more than the file (objects do not overlap in a file a writer made), so that they
    // cost no more than the file is long.
    bool objectAcceptable(std::size_t offset) {
        const std::uint8_t type = static_cast<std::uint8_t>(bytes_[offset]) >> 4;
        if (type != 0x4 && type != 0x5 && type != 0x6 && type != 0xd) return true;
        const auto counted = countAt(offset);
        if (!counted) return false;
        const auto [count, start] = *counted;
        if (type == 0x4) return fits(start, count, 1);
        const std::size_t width = type == 0x5 ? 1 : type == 0x6 ? 2 : 2 * std::size_t(referenceSize_);
        if (!fits(start, count, width)) return false;
        scanned_ += count * width;
        if (scanned_ > bytes_.size()) return refuse("its objects overlap each other");
        if (type == 0x5) return bytes_.substr(start, count).find('\0') == std::string_view::npos;
        if (type == 0x6) {
            for (std::uint64_t i = 0; i < count; ++i) {
                if (readBigEndian(bytes_, start + 2 * i, 2) == 0) return false;
            }
            return true;
        }
        // A dictionary: `count` key references, then `count` value references.
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!isString(readBigEndian(bytes_, start + i * referenceSize_, referenceSize_))) return false;
        }
        return true;
    }

    bool refuse(std::string why) {
        refusal_ = std::move(why);
        return false;
    }

    std::string_view bytes_;
    ReadingBudget& budget_;
    Reading reading_;
    std::uint8_t offsetSize_ = 0;
    std::uint8_t referenceSize_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t tableOffset_ = 0;
    // Bytes of strings and dictionaries read by objectAcceptable().
    std::uint64_t scanned_ = 0;
    std::string refusal_;
};

// "&#0;", "&#x00;" and the like.
bool holdsNulReference(std::string_view text) {
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const std::size_t digits = i;
        while (i < text.size() && text[i] == '0') ++i;
        if (i > digits && i < text.size() && text[i] == ';') return true;
    }
    return false;
}

// Whether text starts as XML does: with a tag, after any white space and byte-order mark.
bool looksLikeXml(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && bytes[first] == '<';
}

}  // namespace

bool acceptableInput(std::string_view bytes, ReadingBudget& budget, Reading reading, std::string* refusal) {
    std::string why;
    bool acceptable = false;
    if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) {
        BinaryList list(bytes, budget, reading);
        acceptable = list.acceptable();
        why = list.refusal().empty() ? "a damaged binary property list" : list.refusal();
    } else if (bytes.find('\0') != std::string_view::npos || holdsNulReference(bytes)) {
        if (looksLikeXml(bytes)) why = "a NUL character in an XML property list";
    } else {
        const XmlPlistShape shape = XmlPlistShape::of(bytes);
        const std::uint64_t perElement = reading == Reading::Values ? kNodeBytes + kValueBytes : kNodeBytes;
        const std::uint64_t textCopies = reading == Reading::Values ? 2 : 1;
        if (shape.nesting > std::size_t(kMaxDepth)) {
            why = deeperThanTheLimit();
        } else if (!budget.charge(saturatingSum(perElement * shape.elements, textCopies * shape.textBytes))) {
            why = budget.refusal();
        } else {
            acceptable = true;
        }
    }
    if (!acceptable && refusal) *refusal = std::move(why);
    return acceptable;
}

}  // namespace fnd::plistnode
