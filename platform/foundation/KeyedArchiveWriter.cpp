#include "KeyedArchiveWriter.h"

#include <limits>
#include <stdexcept>

#include "PlistNode.h"
#include "ReadingBudget.h"
#include "Utf8.h"

namespace fnd {

namespace {

using Ref = BinaryPlistWriter::Ref;

constexpr std::int64_t kArchiveVersion = 100000;
constexpr std::uint32_t kNotWritten = ~std::uint32_t(0);

// What an archive says of each class: its name and those of its superclasses.
struct ClassDescription {
    const char* name;
    std::array<const char*, 2> superclasses;
    std::size_t superclassCount;
};
constexpr ClassDescription kDescriptions[] = {
    {"NSDate", {"NSObject"}, 1},
    {"NSMutableArray", {"NSArray", "NSObject"}, 2},
    {"NSMutableDictionary", {"NSDictionary", "NSObject"}, 2},
    {"NSNull", {"NSObject"}, 1},
};

// Whether the archive writes `text` as a string of its own: its marker of nil and the names of
// the archiver and of classes.
bool namedByTheArchive(std::string_view text) {
    if (text == "$null" || text == "NSKeyedArchiver") return true;
    for (const ClassDescription& description : kDescriptions) {
        if (text == description.name) return true;
        for (std::size_t i = 0; i < description.superclassCount; ++i)
            if (text == description.superclasses[i]) return true;
    }
    return false;
}

// The most bytes a reader counts for `text` once read: itself, or three bytes for each byte that
// is not UTF-8 (each becomes U+FFFD).
std::uint64_t bytesAsRead(std::string_view text) {
    return Utf8::isValid(text) ? text.size() : plistnode::kUtf8BytesPerUnit * text.size();
}

}  // namespace

std::optional<std::string> KeyedArchiveWriter::archive(const Value& root, std::string* error) {
    objects_[reserve()] = Entry::ofText("$null");
    const std::optional<Uid> rootUid = add(root, 0);
    if (!rootUid) {
        if (error) *error = error_;
        return std::nullopt;
    }
    // Depth first from the top dictionary, as the phone's archives are laid out.
    BinaryPlistWriter out;
    uidObjects_.assign(objects_.size(), kNotWritten);
    const Ref archive = out.reserve();
    std::array<Ref, 4> keys;
    std::array<Ref, 4> values;
    keys[0] = out.addKey("$version");
    values[0] = out.addInteger(kArchiveVersion);
    keys[1] = out.addKey("$archiver");
    values[1] = out.addString("NSKeyedArchiver");
    keys[2] = out.addKey("$top");
    const Ref top = out.reserve();
    const Ref rootKey = out.addKey("root");
    const Ref rootReference = uidObject(out, *rootUid);
    out.fillDictionary(top, {&rootKey, 1}, {&rootReference, 1});
    values[2] = top;
    keys[3] = out.addKey("$objects");
    const Ref objects = out.reserve();
    std::vector<Ref> members;
    members.reserve(objects_.size());
    for (const Entry& entry : objects_) members.push_back(write(out, entry));
    out.fillArray(objects, members);
    values[3] = objects;
    out.fillDictionary(archive, keys, values);
    return out.finish(archive);
}

Ref KeyedArchiveWriter::writeUids(BinaryPlistWriter& out, std::span<const Uid> uids) {
    const Ref array = out.reserve();
    refs_.clear();
    for (const Uid uid : uids) refs_.push_back(uidObject(out, uid));
    out.fillArray(array, refs_);
    return array;
}

Ref KeyedArchiveWriter::uidObject(BinaryPlistWriter& out, Uid uid) {
    std::uint32_t& object = uidObjects_[uid];
    // The writer numbers its objects below 2^32.
    if (object == kNotWritten) {
        object = static_cast<std::uint32_t>(out.addUid(uid));
        return object;
    }
    return out.referAgain(object);
}

Ref KeyedArchiveWriter::write(BinaryPlistWriter& out, const Entry& entry) {
    Class instanceOf = Class::Null;
    switch (entry.kind) {
    case Entry::Kind::Text:
        // Each text is an entry of its own, so none needs looking for among those written before,
        // unless it is written as another is or as the archive's own names are. (A text with
        // several entries, see addString(), is written in full in each.)
        if (textsWrittenAsTheyAre_ && !namedByTheArchive(entry.text())) return out.addDistinctString(entry.text());
        return out.addString(entry.text());
    case Entry::Kind::Scalar: {
        const Value& value = entry.value();
        if (value.isBool()) return out.addBool(*value.asBool());
        if (value.isInteger()) return out.addInteger(*value.asInteger());
        if (value.isReal()) return out.addReal(*value.asReal());
        return out.addData(value.bytes().data(), value.bytes().size());
    }
    case Entry::Kind::Class: {
        const auto& description = *static_cast<const ClassDescription*>(entry.item);
        const Ref dictionary = out.reserve();
        std::array<Ref, 2> keys;
        std::array<Ref, 2> values;
        keys[0] = out.addKey("$classname");
        values[0] = out.addString(description.name);
        keys[1] = out.addKey("$classes");
        values[1] = out.reserve();
        std::array<Ref, 3> names;
        names[0] = out.addString(description.name);
        for (std::size_t i = 0; i < description.superclassCount; ++i) names[i + 1] = out.addString(description.superclasses[i]);
        out.fillArray(values[1], std::span<const Ref>(names).first(description.superclassCount + 1));
        out.fillDictionary(dictionary, keys, values);
        return dictionary;
    }
    case Entry::Kind::Date: instanceOf = Class::Date; break;
    case Entry::Kind::Array: instanceOf = Class::Array; break;
    case Entry::Kind::Dictionary: instanceOf = Class::Dictionary; break;
    case Entry::Kind::Null: break;
    }
    const Ref dictionary = out.reserve();
    std::array<Ref, 3> keys;
    std::array<Ref, 3> values;
    std::size_t used = 0;
    const auto put = [&](Ref key, Ref value) {
        keys[used] = key;
        values[used] = value;
        ++used;
    };
    const std::span<const Uid> references(uids_.data() + entry.begin, entry.size);
    switch (entry.kind) {
    case Entry::Kind::Date: {
        const Ref key = out.addKey("NS.time");
        put(key, out.addReal(*entry.value().asDate() - plistnode::kSeconds1970To2001));
        break;
    }
    case Entry::Kind::Array: {
        const Ref key = out.addKey("NS.objects");
        put(key, writeUids(out, references));
        break;
    }
    case Entry::Kind::Dictionary: {
        const std::size_t pairs = entry.size / 2;
        const Ref keysKey = out.addKey("NS.keys");
        put(keysKey, writeUids(out, references.first(pairs)));
        const Ref objectsKey = out.addKey("NS.objects");
        put(objectsKey, writeUids(out, references.subspan(pairs)));
        break;
    }
    default: break;
    }
    const Ref classKey = out.addKey("$class");
    put(classKey, uidObject(out, classes_[static_cast<std::size_t>(instanceOf)]));
    out.fillDictionary(dictionary, std::span<const Ref>(keys).first(used), std::span<const Ref>(values).first(used));
    return dictionary;
}

KeyedArchiveWriter::Uid KeyedArchiveWriter::reserve() {
    if (objects_.size() >= std::numeric_limits<Uid>::max()) throw std::length_error("keyed archive: too many objects");
    objects_.emplace_back();
    return static_cast<Uid>(objects_.size() - 1);
}

std::optional<KeyedArchiveWriter::Uid> KeyedArchiveWriter::add(const Value& value, int depth) {
    if (depth > plistnode::kMaxDepth) {
        error_ = "value nested too deeply for a keyed archive";
        return std::nullopt;
    }
    switch (value.type()) {
    case Value::Type::Null:
        // A nil root is the "$null" reference; inside collections nil stands as an NSNull.
        if (depth == 0) return 0;
        return addInstance(value, depth);
    case Value::Type::String: return addString(value.string());
    case Value::Type::Date:
    case Value::Type::Array:
    case Value::Type::Dictionary: return addInstance(value, depth);
    default: {
        // Numbers, booleans and data stand in "$objects" as they are.
        const Uid uid = reserve();
        objects_[uid].kind = Entry::Kind::Scalar;
        objects_[uid].item = &value;
        return uid;
    }
    }
}

KeyedArchiveWriter::Uid KeyedArchiveWriter::addString(std::string_view s) {
    const auto next = static_cast<Uid>(objects_.size());
    const auto uid = static_cast<Uid>(strings_.findOrAdd(std::hash<std::string_view>{}(s), next,
                                                         [&](UniqueIndex::Item other) { return objects_[other].text() == s; }));
    if (uid != next && mayRepeat(bytesAsRead(s))) return uid;
    const Uid added = reserve();
    objects_[added] = Entry::ofText(s);
    if (s.find('\0') != std::string_view::npos || !Utf8::isValid(s)) textsWrittenAsTheyAre_ = false;
    return added;
}

bool KeyedArchiveWriter::mayRepeat(std::uint64_t textBytes) {
    if (textBytes <= plistnode::kInlineTextBytes) return true;
    if (textBytes > plistnode::kRepeatedTextBytes - repeatedTextBytes_) return false;
    repeatedTextBytes_ += textBytes;
    return true;
}

KeyedArchiveWriter::Uid KeyedArchiveWriter::classReference(Class kind) {
    Uid& uid = classes_[static_cast<std::size_t>(kind)];
    if (uid != 0) return uid;
    uid = reserve();
    objects_[uid].kind = Entry::Kind::Class;
    objects_[uid].item = &kDescriptions[static_cast<std::size_t>(kind)];
    return uid;
}

bool KeyedArchiveWriter::addMembers(const Value& value, int depth, Entry& entry) {
    const std::size_t base = pending_.size();
    if (value.isArray()) {
        for (const Value& item : value.arrayItems()) {
            const std::optional<Uid> uid = add(item, depth + 1);
            if (!uid) return false;
            pending_.push_back(*uid);
        }
    } else {
        // The keys first, then the values, each in key order.
        for (const auto& [key, item] : value.dictionaryItems()) pending_.push_back(addString(key));
        for (const auto& [key, item] : value.dictionaryItems()) {
            const std::optional<Uid> uid = add(item, depth + 1);
            if (!uid) return false;
            pending_.push_back(*uid);
        }
    }
    if (uids_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("keyed archive: too many references");
    entry.begin = static_cast<std::uint32_t>(uids_.size());
    entry.size = pending_.size() - base;
    uids_.insert(uids_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
    pending_.resize(base);
    return true;
}

std::optional<KeyedArchiveWriter::Uid> KeyedArchiveWriter::addInstance(const Value& value, int depth) {
    // Before its members: a container comes before them in "$objects".
    const Uid uid = reserve();
    Entry instance;
    instance.item = &value;
    switch (value.type()) {
    case Value::Type::Date:
        instance.kind = Entry::Kind::Date;
        classReference(Class::Date);
        break;
    case Value::Type::Array:
        if (!addMembers(value, depth, instance)) return std::nullopt;
        instance.kind = Entry::Kind::Array;
        classReference(Class::Array);
        break;
    case Value::Type::Dictionary:
        if (!addMembers(value, depth, instance)) return std::nullopt;
        instance.kind = Entry::Kind::Dictionary;
        classReference(Class::Dictionary);
        break;
    default:
        instance.kind = Entry::Kind::Null;
        classReference(Class::Null);
        break;
    }
    objects_[uid] = instance;
    return uid;
}

}  // namespace fnd
