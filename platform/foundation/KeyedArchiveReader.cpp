#include "KeyedArchiveReader.h"

#include <string_view>

namespace fnd {

namespace {

using plistnode::Expansion;

std::optional<std::string_view> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* s = plist_get_string_ptr(node, &length);
    if (!s) return std::nullopt;
    return std::string_view(s, length);
}

// A reference: a UID node, or {"CF$UID": n} as XML archives spell it.
std::optional<std::uint64_t> uidOf(plist_t node) {
    if (!node) return std::nullopt;
    std::uint64_t uid = 0;
    switch (plist_get_node_type(node)) {
    case PLIST_UID: plist_get_uid_val(node, &uid); return uid;
    case PLIST_DICT: {
        plist_t number = plist_dict_get_item(node, "CF$UID");
        if (plist_dict_get_size(node) != 1 || !number || plist_get_node_type(number) != PLIST_UINT) {
            return std::nullopt;
        }
        plist_get_uint_val(number, &uid);
        return uid;
    }
    default: return std::nullopt;
    }
}

bool isArray(plist_t node) { return node && plist_get_node_type(node) == PLIST_ARRAY; }

// A value without members: one object, and its text or data.
Expansion leaf(const Value& value) {
    return Expansion{1, value.isString() || value.isData() ? value.size() : 0};
}

}  // namespace

KeyedArchiveReader::KeyedArchiveReader(plist_t archive, std::size_t fileBytes) : archive_(archive), budget_(fileBytes) {}

std::nullopt_t KeyedArchiveReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return std::nullopt;
}

bool KeyedArchiveReader::count(Expansion& total, const Expansion& part) {
    total += part;
    if (budget_.allows(total)) return true;
    fail("keyed archive refused: " + budget_.refusal());
    return false;
}

std::optional<Value> KeyedArchiveReader::root() {
    if (!archive_ || plist_get_node_type(archive_) != PLIST_DICT) return fail("not a keyed archive");
    if (stringOf(plist_dict_get_item(archive_, "$archiver")) != "NSKeyedArchiver") {
        return fail("not a keyed archive: no \"$archiver\"");
    }
    plist_t objects = plist_dict_get_item(archive_, "$objects");
    plist_t top = plist_dict_get_item(archive_, "$top");
    if (!isArray(objects) || !top || plist_get_node_type(top) != PLIST_DICT) {
        return fail("keyed archive without \"$objects\" or \"$top\"");
    }
    const std::optional<std::uint64_t> rootUid = uidOf(plist_dict_get_item(top, "root"));
    if (!rootUid) return fail("keyed archive without a root reference");
    objects_ = plistnode::items(objects);
    state_.assign(objects_.size(), State::Fresh);
    decoded_.assign(objects_.size(), Decoded{});
    std::optional<Decoded> root = object(*rootUid, 0);
    if (!root) return std::nullopt;
    if (root->value.isNull()) return fail("the archived root object is nil");
    return std::move(root->value);
}

// Each object is decoded once and shared by every reference to it; a reference back to an object
// still being decoded is a cycle, which a Value cannot hold.
std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::object(std::uint64_t uid, int depth) {
    if (uid == 0) return Decoded{Value(), Expansion{1, 0}};  // "$null", the nil reference
    if (uid >= objects_.size()) return fail("keyed archive reference out of range");
    if (depth > plistnode::kMaxDepth) return fail("keyed archive nested too deeply");
    switch (state_[uid]) {
    case State::Done: return decoded_[uid];
    case State::Decoding: return fail("keyed archive with a cyclic reference");
    case State::Fresh: break;
    }
    state_[uid] = State::Decoding;
    std::optional<Decoded> decoded = decode(objects_[uid], depth);
    if (!decoded) return std::nullopt;
    state_[uid] = State::Done;
    decoded_[uid] = *decoded;
    return decoded;
}

std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::decode(plist_t node, int depth) {
    if (!node) return fail("keyed archive object missing");
    if (plist_get_node_type(node) == PLIST_DICT && !uidOf(node)) return decodeInstance(node, depth);
    if (std::optional<Value> scalar = plistnode::fromScalar(node)) {
        const Expansion expansion = leaf(*scalar);
        return Decoded{std::move(*scalar), expansion};
    }
    return fail("keyed archive object of an unexpected kind");
}

std::optional<std::string> KeyedArchiveReader::className(plist_t instance) {
    const std::optional<std::uint64_t> uid = uidOf(plist_dict_get_item(instance, "$class"));
    if (!uid || *uid == 0 || *uid >= objects_.size()) return std::nullopt;
    plist_t description = objects_[*uid];
    if (plist_get_node_type(description) != PLIST_DICT) return std::nullopt;
    const std::optional<std::string_view> name = stringOf(plist_dict_get_item(description, "$classname"));
    if (!name) return std::nullopt;
    return std::string(*name);
}

std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::decodeInstance(plist_t instance, int depth) {
    const std::optional<std::string> name = className(instance);
    if (!name) return fail("keyed archive instance without a class");
    if (*name == "NSDictionary" || *name == "NSMutableDictionary") return dictionary(instance, depth);
    if (*name == "NSArray" || *name == "NSMutableArray") {
        return objectArray(plist_dict_get_item(instance, "NS.objects"), depth);
    }
    if (*name == "NSString" || *name == "NSMutableString") {
        if (const std::optional<std::string_view> s = stringOf(plist_dict_get_item(instance, "NS.string"))) {
            return Decoded{Value(*s), Expansion{1, s->size()}};
        }
        return fail("keyed archive string without \"NS.string\"");
    }
    if (*name == "NSData" || *name == "NSMutableData") {
        plist_t data = plist_dict_get_item(instance, "NS.data");
        if (data && plist_get_node_type(data) == PLIST_DATA) return decode(data, depth);
        if (const std::optional<std::uint64_t> uid = uidOf(data)) {
            std::optional<Decoded> referenced = object(*uid, depth + 1);
            if (referenced && referenced->value.isData()) return referenced;
        }
        return fail("keyed archive data without \"NS.data\"");
    }
    if (*name == "NSDate") {
        const std::optional<Value> time = plistnode::fromScalar(plist_dict_get_item(instance, "NS.time"));
        if (time && (time->isReal() || time->isInteger())) {
            return Decoded{Value::date(time->doubleValue() + plistnode::kSeconds1970To2001), Expansion{1, 0}};
        }
        return fail("keyed archive date without \"NS.time\"");
    }
    if (*name == "NSNull") return Decoded{Value(), Expansion{1, 0}};
    return fail("keyed archive holds an instance of unsupported class " + *name);
}

std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::objectArray(plist_t references, int depth) {
    if (!isArray(references)) return fail("keyed archive collection without its objects");
    const std::vector<plist_t> members = plistnode::items(references);
    Value::Array items;
    items.reserve(members.size());
    Expansion expansion{1, 0};
    for (plist_t member : members) {
        const std::optional<std::uint64_t> uid = uidOf(member);
        if (!uid) return fail("keyed archive collection holds something other than a reference");
        std::optional<Decoded> item = object(*uid, depth + 1);
        if (!item || !count(expansion, item->expansion)) return std::nullopt;
        items.push_back(std::move(item->value));
    }
    return Decoded{Value(std::move(items)), expansion};
}

std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::dictionary(plist_t instance, int depth) {
    const std::optional<Decoded> keys = objectArray(plist_dict_get_item(instance, "NS.keys"), depth);
    if (!keys) return std::nullopt;
    const std::optional<Decoded> values = objectArray(plist_dict_get_item(instance, "NS.objects"), depth);
    if (!values) return std::nullopt;
    const Value::Array& keyItems = keys->value.arrayItems();
    const Value::Array& valueItems = values->value.arrayItems();
    if (keyItems.size() != valueItems.size()) return fail("keyed archive dictionary with unpaired keys");
    // The two lists stand for the dictionary's entries; the dictionary is one object in their place.
    Expansion expansion = keys->expansion;
    if (!count(expansion, values->expansion)) return std::nullopt;
    expansion.objects -= 1;
    Value::Dictionary items;
    for (std::size_t i = 0; i < keyItems.size(); ++i) {
        if (!keyItems[i].isString()) return fail("keyed archive dictionary with a key that is not a string");
        items.insert_or_assign(keyItems[i].string(), valueItems[i]);
    }
    return Decoded{Value(std::move(items)), expansion};
}

}  // namespace fnd
