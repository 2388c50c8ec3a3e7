#include "KeyedArchiveWriter.h"

namespace fnd {

namespace {

using plistnode::Owned;

constexpr std::uint64_t kArchiveVersion = 100000;

}  // namespace

std::optional<std::string> KeyedArchiveWriter::archive(const Value& root, std::string* error) {
    objects_.clear();
    objects_.emplace_back(plist_new_string("$null"));
    const std::optional<std::uint64_t> rootUid = add(root, 0);
    if (!rootUid) {
        if (error) *error = error_;
        return std::nullopt;
    }
    Owned objects(plist_new_array());
    for (Owned& node : objects_) plist_array_append_item(objects.get(), node.release());
    objects_.clear();

    Owned top(plist_new_dict());
    plist_dict_set_item(top.get(), "root", plist_new_uid(*rootUid));
    Owned archive(plist_new_dict());
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive.get(), "$top", top.release());
    plist_dict_set_item(archive.get(), "$objects", objects.release());
    std::string bytes = plistnode::toBinary(archive.get());
    if (bytes.empty()) {
        if (error) *error = "the keyed archive could not be encoded";
        return std::nullopt;
    }
    return bytes;
}

std::uint64_t KeyedArchiveWriter::reserve() {
    objects_.emplace_back(nullptr);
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
        Owned node(plistnode::toScalar(value));
        if (!node) {
            error_ = "value cannot be archived";
            return std::nullopt;
        }
        const std::uint64_t uid = reserve();
        objects_[uid] = std::move(node);
        return uid;
    }
    }
}

std::optional<std::uint64_t> KeyedArchiveWriter::addString(const std::string& s) {
    if (const auto it = strings_.find(s); it != strings_.end()) return it->second;
    const std::uint64_t uid = reserve();
    objects_[uid].reset(plist_new_string(s.c_str()));
    strings_.emplace(s, uid);
    return uid;
}

std::uint64_t KeyedArchiveWriter::classReference(const char* name,
                                                 std::initializer_list<const char*> superclasses) {
    if (const auto it = classes_.find(name); it != classes_.end()) return it->second;
    Owned chain(plist_new_array());
    plist_array_append_item(chain.get(), plist_new_string(name));
    for (const char* superclass : superclasses) plist_array_append_item(chain.get(), plist_new_string(superclass));
    Owned description(plist_new_dict());
    plist_dict_set_item(description.get(), "$classname", plist_new_string(name));
    plist_dict_set_item(description.get(), "$classes", chain.release());
    const std::uint64_t uid = reserve();
    objects_[uid] = std::move(description);
    classes_.emplace(name, uid);
    return uid;
}

std::optional<Owned> KeyedArchiveWriter::referenceArray(const Value::Array& items, int depth) {
    Owned references(plist_new_array());
    for (const Value& item : items) {
        const std::optional<std::uint64_t> uid = add(item, depth + 1);
        if (!uid) return std::nullopt;
        plist_array_append_item(references.get(), plist_new_uid(*uid));
    }
    return references;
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
    Owned instance(plist_new_dict());
    std::uint64_t classUid = 0;
    switch (value.type()) {
    case Value::Type::Date: {
        plist_dict_set_item(instance.get(), "NS.time",
                            plist_new_real(*value.asDate() - plistnode::kSeconds1970To2001));
        classUid = classReference("NSDate", {"NSObject"});
        break;
    }
    case Value::Type::Array: {
        std::optional<Owned> objects = referenceArray(value.arrayItems(), depth);
        if (!objects) return std::nullopt;
        plist_dict_set_item(instance.get(), "NS.objects", objects->release());
        classUid = classReference("NSMutableArray", {"NSArray", "NSObject"});
        break;
    }
    case Value::Type::Dictionary: {
        Value::Array keys;
        Value::Array values;
        for (const auto& [key, item] : value.dictionaryItems()) {
            keys.emplace_back(key);
            values.push_back(item);
        }
        std::optional<Owned> keyReferences = referenceArray(keys, depth);
        if (!keyReferences) return std::nullopt;
        std::optional<Owned> objectReferences = referenceArray(values, depth);
        if (!objectReferences) return std::nullopt;
        plist_dict_set_item(instance.get(), "NS.keys", keyReferences->release());
        plist_dict_set_item(instance.get(), "NS.objects", objectReferences->release());
        classUid = classReference("NSMutableDictionary", {"NSDictionary", "NSObject"});
        break;
    }
    default:
        classUid = classReference("NSNull", {"NSObject"});
        break;
    }
    plist_dict_set_item(instance.get(), "$class", plist_new_uid(classUid));
    objects_[uid] = std::move(instance);
    return uid;
}

}  // namespace fnd
