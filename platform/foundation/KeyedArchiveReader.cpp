#include "KeyedArchiveReader.h"

#include <string_view>

namespace fnd {

namespace {

using plistnode::kValueBytes;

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

// What a Value copies: its data, or its text beyond what it keeps in itself.
std::uint64_t copiedBytes(const Value& value) {
    if (value.isData() || (value.isString() && value.size() > plistnode::kInlineTextBytes)) return value.size();
    return 0;
}

// A value without members in one place: the Value and its copy.
std::uint64_t leafCost(const Value& value) { return kValueBytes + copiedBytes(value); }

}  // namespace

KeyedArchiveReader::KeyedArchiveReader(plist_t archive, plistnode::ReadingBudget& budget)
    : archive_(archive), budget_(budget) {}

std::nullopt_t KeyedArchiveReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return std::nullopt;
}

bool KeyedArchiveReader::count(std::uint64_t& total, std::uint64_t part) {
    total = plistnode::saturatingSum(total, part);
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
    // What the reader keeps of each object.
    if (!budget_.charge(objects_.size() * (sizeof(plist_t) + sizeof(State) + sizeof(Decoded))))
        return fail("keyed archive refused: " + budget_.refusal());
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
    if (uid == 0) return Decoded{Value(), kValueBytes};  // "$null", the nil reference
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
    // The copy kept: a text or data once more, an array or dictionary shared.
    if (!budget_.charge(copiedBytes(decoded->value))) return fail("keyed archive refused: " + budget_.refusal());
    state_[uid] = State::Done;
    decoded_[uid] = *decoded;
    return decoded;
}

std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::decode(plist_t node, int depth) {
    if (!node) return fail("keyed archive object missing");
    if (plist_get_node_type(node) == PLIST_DICT && !uidOf(node)) return decodeInstance(node, depth);
    if (std::optional<Value> scalar = plistnode::fromScalar(node)) {
        const std::uint64_t cost = leafCost(*scalar);
        return Decoded{std::move(*scalar), cost};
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
        return objectArray(instance, depth);
    }
    if (*name == "NSString" || *name == "NSMutableString") {
        if (const std::optional<std::string_view> s = stringOf(plist_dict_get_item(instance, "NS.string"))) {
            Value text(*s);
            const std::uint64_t cost = leafCost(text);
            return Decoded{std::move(text), cost};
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
            return Decoded{Value::date(time->doubleValue() + plistnode::kSeconds1970To2001), kValueBytes};
        }
        return fail("keyed archive date without \"NS.time\"");
    }
    if (*name == "NSNull") return Decoded{Value(), kValueBytes};
    return fail("keyed archive holds an instance of unsupported class " + *name);
}

std::optional<std::vector<plist_t>> KeyedArchiveReader::references(plist_t instance, const char* key) {
    plist_t list = plist_dict_get_item(instance, key);
    if (!isArray(list)) return fail("keyed archive collection without its objects");
    return plistnode::items(list);
}

std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::objectArray(plist_t instance, int depth) {
    const std::optional<std::vector<plist_t>> members = references(instance, "NS.objects");
    if (!members) return std::nullopt;
    Value::Array items;
    items.reserve(members->size());
    std::uint64_t cost = kValueBytes;
    for (plist_t member : *members) {
        const std::optional<std::uint64_t> uid = uidOf(member);
        if (!uid) return fail("keyed archive collection holds something other than a reference");
        std::optional<Decoded> item = object(*uid, depth + 1);
        if (!item || !count(cost, item->cost)) return std::nullopt;
        items.push_back(std::move(item->value));
    }
    return Decoded{Value(std::move(items)), cost};
}

// Keys and values are decoded pair by pair straight into the dictionary.
std::optional<KeyedArchiveReader::Decoded> KeyedArchiveReader::dictionary(plist_t instance, int depth) {
    const std::optional<std::vector<plist_t>> keys = references(instance, "NS.keys");
    if (!keys) return std::nullopt;
    const std::optional<std::vector<plist_t>> values = references(instance, "NS.objects");
    if (!values) return std::nullopt;
    if (keys->size() != values->size()) return fail("keyed archive dictionary with unpaired keys");
    Value::Dictionary items;
    std::uint64_t cost = kValueBytes;
    for (std::size_t i = 0; i < keys->size(); ++i) {
        const std::optional<std::uint64_t> keyUid = uidOf((*keys)[i]);
        const std::optional<std::uint64_t> valueUid = uidOf((*values)[i]);
        if (!keyUid || !valueUid) return fail("keyed archive collection holds something other than a reference");
        std::optional<Decoded> key = object(*keyUid, depth + 1);
        if (!key || !count(cost, key->cost)) return std::nullopt;
        if (!key->value.isString()) return fail("keyed archive dictionary with a key that is not a string");
        std::optional<Decoded> value = object(*valueUid, depth + 1);
        if (!value || !count(cost, value->cost)) return std::nullopt;
        items.insert_or_assign(key->value.string(), std::move(value->value));
    }
    return Decoded{Value(std::move(items)), cost};
}

}  // namespace fnd
