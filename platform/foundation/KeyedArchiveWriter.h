#pragma once

// Private to KeyedArchive: lays a Value out as the "$objects" of a keyed archive.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BinaryPlistWriter.h"
#include "UniqueIndex.h"
#include "Value.h"

namespace fnd {

class KeyedArchiveWriter {
public:
    // The whole archive as a binary property list, or nothing with the cause in `error`. One
    // archive per writer.
    std::optional<std::string> archive(const Value& root, std::string* error);

private:
    // An entry's number in "$objects", below 2^32 (std::length_error beyond).
    using Uid = std::uint32_t;
    // The classes instances are archived as.
    enum class Class : std::uint8_t { Date, Array, Dictionary, Null };

    // One entry of "$objects": a string, number, boolean or data standing as itself, an instance of
    // a class, or the description of a class. Texts and values point into the archived root (or
    // at literals), which outlives the writing; the references of a container lie in uids_. An
    // entry owns nothing, so the list of them grows as plain bytes.
    //
    // Every place of the value gets an entry of its own but a text's: the entry of an equal text is
    // referred to again, within what readers allow (ReadingBudget.h: a reader copies the text into
    // each place, which costs nothing beyond the place for a text of at most
    // plistnode::kInlineTextBytes bytes; the copies of longer ones may add up to
    // plistnode::kRepeatedTextBytes). The references to an entry are shared as far as
    // BinaryPlistWriter::referAgain() allows. An array or dictionary that several places of the
    // value share (a read archive's may) is written out in each place, as readers count it in
    // each, so that every archive written is read back.
    struct Entry {
        enum class Kind : std::uint8_t { Text, Scalar, Date, Array, Dictionary, Null, Class };
        // Text: the characters, `size` of them; Scalar and instances: the Value; Class: what the
        // archive says of the class (a description of KeyedArchiveWriter.cpp).
        const void* item = nullptr;
        std::size_t size = 0;
        // Array: its members; Dictionary: its keys, then as many values; from uids_[begin] on,
        // `size` of them.
        std::uint32_t begin = 0;
        Kind kind = Kind::Text;

        static Entry ofText(std::string_view text) { return {text.data(), text.size(), 0, Kind::Text}; }
        std::string_view text() const { return {static_cast<const char*>(item), size}; }
        const Value& value() const { return *static_cast<const Value*>(item); }
    };

    std::optional<Uid> add(const Value& value, int depth);
    // The entry of an equal text, within what readers allow (see Entry), or a new one.
    Uid addString(std::string_view s);
    // Whether a text of `textBytes` bytes (as read) may be referred to again; counted if so.
    bool mayRepeat(std::uint64_t textBytes);
    std::optional<Uid> addInstance(const Value& value, int depth);
    // Adds the members (and for a dictionary, first its keys) of a container to pending_, then
    // moves them to uids_ and points `entry` at them.
    bool addMembers(const Value& value, int depth, Entry& entry);
    // An object slot whose entry is filled in later (containers come before their members).
    Uid reserve();
    // The entry describing `kind`, added the first time an instance of it is.
    Uid classReference(Class kind);
    // The entry as its property-list objects, depth first.
    BinaryPlistWriter::Ref write(BinaryPlistWriter& out, const Entry& entry);
    BinaryPlistWriter::Ref writeUids(BinaryPlistWriter& out, std::span<const Uid> uids);
    // The property-list object of a reference to entry `uid`, written the first time and referred
    // to again from every further place that refers to the entry (BinaryPlistWriter::referAgain).
    BinaryPlistWriter::Ref uidObject(BinaryPlistWriter& out, Uid uid);

    std::vector<Entry> objects_;
    // The references of every container entry, each container's together.
    std::vector<Uid> uids_;
    // The references of the containers being laid out, innermost last.
    std::vector<Uid> pending_;
    // The first text entry of each text, by its text.
    UniqueIndex strings_;
    // What the texts longer than plistnode::kInlineTextBytes referred to again add up to.
    std::uint64_t repeatedTextBytes_ = 0;
    // Whether every text entry is valid UTF-8 without a NUL character, so that no two entries of
    // different texts are written alike.
    bool textsWrittenAsTheyAre_ = true;
    // By class: the entry describing it (0 while none is).
    std::array<Uid, 4> classes_{};
    // While writing: the property-list references of a container, and by entry the object of a
    // reference to it once written.
    std::vector<BinaryPlistWriter::Ref> refs_;
    std::vector<std::uint32_t> uidObjects_;
    std::string error_;
};

}  // namespace fnd
