#include "KeyedArchiveWriter.h"

#include "PlistNode.h"

namespace fnd {

namespace {

using Ref = BinaryPlistWriter::Ref;

constexpr std::int64_t kArchiveVersion = 100000;

}  // namespace

std::optional<std::string> KeyedArchiveWriter::archive(const Value& root, std::string* error) {
    objects_.clear();
    objects_[reserve()].text = "$null";
    const std::optional<std::uint64_t> rootUid = add(root, 0);
    if (!rootUid) {
        if (error) *error = error_;
        return std::nullopt;
    }
    // Depth first from the top dictionary, as the phone's archives are laid out.
    BinaryPlistWriter out;
    const Ref archive = out.reserve();
    std::vector<Ref> keys;
    std::vector<Ref> values;
    keys.push_back(out.addKey("$version"));
    values.push_back(out.addInteger(kArchiveVersion));
    keys.push_back(out.addKey("$archiver"));
    values.push_back(out.addString("NSKeyedArchiver"));
    keys.push_back(out.addKey("$top"));
    const Ref top = out.reserve();
    const Ref rootKey = out.addKey("root");
    out.fillDictionary(top, {rootKey}, {out.addUid(*rootUid)});
    values.push_back(top);
    keys.push_back(out.addKey("$objects"));
    const Ref objects = out.reserve();
    std::vector<Ref> members;
    members.reserve(objects_.size());
    for (const Entry& entry : objects_) members.push_back(write(out, entry));
    out.fillArray(objects, members);
    values.push_back(objects);
    out.fillDictionary(archive, keys, values);
    objects_.clear();
    return out.finish(archive);
}

Ref KeyedArchiveWriter::writeUids(BinaryPlistWriter& out, const std::vector<std::uint64_t>& uids) {
    const Ref array = out.reserve();
    std::vector<Ref> members;
    members.reserve(uids.size());
    for (const std::uint64_t uid : uids) members.push_back(out.addUid(uid));
    out.fillArray(array, members);
    return array;
}

Ref KeyedArchiveWriter::write(BinaryPlistWriter& out, const Entry& entry) {
    switch (entry.kind) {
    case Entry::Kind::Text: return out.addString(entry.text);
    case Entry::Kind::Scalar: {
        const Value& value = *entry.scalar;
        if (value.isBool()) return out.addBool(*value.asBool());
        if (value.isInteger()) return out.addInteger(*value.asInteger());
        if (value.isReal()) return out.addReal(*value.asReal());
        return out.addData(value.bytes().data(), value.bytes().size());
    }
    default: break;
    }
    const Ref dictionary = out.reserve();
    std::vector<Ref> keys;
    std::vector<Ref> values;
    switch (entry.kind) {
    case Entry::Kind::Date:
        keys.push_back(out.addKey("NS.time"));
        values.push_back(out.addReal(entry.time));
        break;
    case Entry::Kind::Array:
        keys.push_back(out.addKey("NS.objects"));
        values.push_back(writeUids(out, entry.members));
        break;
    case Entry::Kind::Dictionary:
        keys.push_back(out.addKey("NS.keys"));
        values.push_back(writeUids(out, entry.keys));
        keys.push_back(out.addKey("NS.objects"));
        values.push_back(writeUids(out, entry.members));
        break;
    case Entry::Kind::Class: {
        keys.push_back(out.addKey("$classname"));
        values.push_back(out.addString(entry.text));
        keys.push_back(out.addKey("$classes"));
        const Ref chain = out.reserve();
        std::vector<Ref> names{out.addString(entry.text)};
        for (const char* superclass : entry.superclasses) names.push_back(out.addString(superclass));
        out.fillArray(chain, names);
        values.push_back(chain);
        out.fillDictionary(dictionary, keys, values);
        return dictionary;
    }
    default: break;
    }
    keys.push_back(out.addKey("$class"));
    values.push_back(out.addUid(entry.classUid));
    out.fillDictionary(dictionary, keys, values);
    return dictionary;
}

std::uint64_t KeyedArchiveWriter::reserve() {
    objects_.emplace_back();
    return objects_.size() - 1;
}

std::optional<std::uint64_t> KeyedArchiveWriter::add(const Value& value, int depth) {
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
        const std::uint64_t uid = reserve();
        objects_[uid].kind = Entry::Kind::Scalar;
        objects_[uid].scalar = &value;
        return uid;
    }
    }
}

std::uint64_t KeyedArchiveWriter::addString(std::string_view s) {
    if (const auto it = strings_.find(s); it != strings_.end()) return it->second;
    const std::uint64_t uid = reserve();
    objects_[uid].text = s;
    strings_.emplace(s, uid);
    return uid;
}

std::uint64_t KeyedArchiveWriter::classReference(const char* name,
                                                 std::initializer_list<const char*> superclasses) {
    if (const auto it = classes_.find(name); it != classes_.end()) return it->second;
    const std::uint64_t uid = reserve();
    Entry& description = objects_[uid];
    description.kind = Entry::Kind::Class;
    description.text = name;
    description.superclasses = superclasses;
    classes_.emplace(name, uid);
    return uid;
}

std::optional<std::vector<std::uint64_t>> KeyedArchiveWriter::references(const Value::Array& items, int depth) {
    std::vector<std::uint64_t> uids;
    uids.reserve(items.size());
    for (const Value& item : items) {
        const std::optional<std::uint64_t> uid = add(item, depth + 1);
        if (!uid) return std::nullopt;
        uids.push_back(*uid);
    }
    return uids;
}

std::optional<std::uint64_t> KeyedArchiveWriter::addInstance(const Value& value, int depth) {
    const void* contents = value.type() == Value::Type::Array        ? static_cast<const void*>(&value.arrayItems())
                           : value.type() == Value::Type::Dictionary ? static_cast<const void*>(&value.dictionaryItems())
                                                                      : nullptr;
    if (contents != nullptr) {
        if (const auto it = containers_.find(contents); it != containers_.end()) return it->second;
    }
    const std::uint64_t uid = reserve();
    if (contents != nullptr) containers_.emplace(contents, uid);
    Entry instance;
    switch (value.type()) {
    case Value::Type::Date:
        instance.kind = Entry::Kind::Date;
        instance.time = *value.asDate() - plistnode::kSeconds1970To2001;
        instance.classUid = classReference("NSDate", {"NSObject"});
        break;
    case Value::Type::Array: {
        std::optional<std::vector<std::uint64_t>> members = references(value.arrayItems(), depth);
        if (!members) return std::nullopt;
        instance.kind = Entry::Kind::Array;
        instance.members = std::move(*members);
        instance.classUid = classReference("NSMutableArray", {"NSArray", "NSObject"});
        break;
    }
    case Value::Type::Dictionary: {
        // The keys first, then the values, each in key order.
        instance.kind = Entry::Kind::Dictionary;
        for (const auto& entry : value.dictionaryItems()) instance.keys.push_back(addString(entry.first));
        for (const auto& entry : value.dictionaryItems()) {
            const std::optional<std::uint64_t> member = add(entry.second, depth + 1);
            if (!member) return std::nullopt;
            instance.members.push_back(*member);
        }
        instance.classUid = classReference("NSMutableDictionary", {"NSDictionary", "NSObject"});
        break;
    }
    default:
        instance.kind = Entry::Kind::Null;
        instance.classUid = classReference("NSNull", {"NSObject"});
        break;
    }
    objects_[uid] = std::move(instance);
    return uid;
}

}  // namespace fnd
