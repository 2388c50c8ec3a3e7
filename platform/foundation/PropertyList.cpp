/*
 * Converts between Value trees and property-list bytes and files. Reading hands the bytes to
 * plistnode::parse under a ReadingBudget sized from their length, then fromNode walks the
 * resulting libplist tree recursively into Values. Writing takes one of two paths: binary goes
 * through addBinary into a BinaryPlistWriter, and XML builds a libplist tree with toNode and
 * encodes it with plistnode::toXml. Both paths refuse null values, out-of-range dates and
 * containers nested at plistnode::kMaxDepth or deeper. Files are written atomically through
 * FileManager, or truncated and rewritten in place by writeInPlace when the options ask for that.
 */
#include "PropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BinaryPlistWriter.h"
#include "FileManager.h"
#include "PlistNode.h"

namespace fnd {

namespace {

using plistnode::Owned;

// Frees what libplist hands out with malloc (iterators, keys).
struct FreeMalloced {
    void operator()(void* p) const { std::free(p); }
};

// `error` may be null, and the message is then dropped; every failure here goes through this, so
// any public call may pass nullptr.
void report(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// The tree comes from plistnode::parse, which bounds its depth. Members are read in place (no list
// of them is made first): what the budget counted for the tree is what is built.
std::optional<Value> fromNode(plist_t node, std::string* error) {
    switch (plist_get_node_type(node)) {
    case PLIST_ARRAY: {
        Value::Array items;
        // The count comes from libplist, so the pushes below never reallocate.
        items.reserve(plist_array_get_size(node));
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        // Owning the iterator frees it on every way out, including the early return when a member
        // fails.
        std::unique_ptr<void, FreeMalloced> owned(it);
        for (;;) {
            plist_t member = nullptr;
            // At the end libplist leaves `member` null; that is the only way the loop ends.
            plist_array_next_item(node, it, &member);
            if (!member) break;
            std::optional<Value> item = fromNode(member, error);
            // One member that cannot be converted fails the whole tree, and `error` keeps the
            // message of the deepest node that failed.
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value(std::move(items));
    }
    case PLIST_DICT: {
        Value::Dictionary items;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::unique_ptr<void, FreeMalloced> owned(it);
        for (;;) {
            char* key = nullptr;
            plist_t member = nullptr;
            plist_dict_next_item(node, it, &key, &member);
            // The key is owned before the end check, so a key handed out with the final null
            // member is freed as well.
            const std::unique_ptr<char, FreeMalloced> ownedKey(key);
            if (!member) break;
            std::optional<Value> converted = fromNode(member, error);
            if (!converted) return std::nullopt;
            // A key seen twice keeps its later value, and a null key is stored as the empty
            // string.
            items.insert_or_assign(std::string(key ? key : ""), std::move(*converted));
        }
        return Value(std::move(items));
    }
    case PLIST_UID: {
        std::uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        return Value::dictionary({{"CF$UID", static_cast<std::int64_t>(uid)}});
    }
    default: {
        // Containers and UIDs are handled above; an empty result here means a node type fromScalar
        // does not know.
        std::optional<Value> scalar = plistnode::fromScalar(node);
        if (!scalar) report(error, "property list holds an unknown kind of node");
        return scalar;
    }
    }
}

// Whether a value at `depth` (the top one at 0) nests deeper than readers take; says so in `error`.
bool nestedTooDeeply(const Value& value, int depth, std::string* error) {
    // Only containers count: a string sitting at depth kMaxDepth passes, while an array or
    // dictionary at that depth is refused.
    if ((!value.isArray() && !value.isDictionary()) || depth < plistnode::kMaxDepth) return false;
    report(error, "value nested more than " + std::to_string(plistnode::kMaxDepth) + " levels deep for a property list");
    return true;
}

// Each child is released into its container only after it has been fully built, and the container
// then holds it.
Owned toNode(const Value& value, int depth, std::string* error) {
    if (nestedTooDeeply(value, depth, error)) return nullptr;
    switch (value.type()) {
    case Value::Type::Null:
        report(error, "a property list cannot hold a null value");
        return nullptr;
    case Value::Type::Array: {
        Owned array(plist_new_array());
        for (const Value& item : value.arrayItems()) {
            Owned node = toNode(item, depth + 1, error);
            if (!node) return nullptr;
            plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        Owned dictionary(plist_new_dict());
        for (const auto& [key, item] : value.dictionaryItems()) {
            Owned node = toNode(item, depth + 1, error);
            if (!node) return nullptr;
            plist_dict_set_item(dictionary.get(), key.c_str(), node.release());
        }
        return dictionary;
    }
    default: {
        Owned node(plistnode::toScalar(value));
        // Null is refused above, so an empty result from toScalar is reported as a date out of
        // range.
        if (!node) report(error, "date out of the range of property lists");
        return node;
    }
    }
}

// Lays `value` out depth first, each dictionary key before its value: the order libplist walks its
// trees in, so the bytes are the ones it writes.
std::optional<BinaryPlistWriter::Ref> addBinary(BinaryPlistWriter& out, const Value& value, int depth,
                                                std::string* error) {
    if (nestedTooDeeply(value, depth, error)) return std::nullopt;
    switch (value.type()) {
    case Value::Type::Null:
        report(error, "a property list cannot hold a null value");
        return std::nullopt;
    case Value::Type::Bool: return out.addBool(*value.asBool());
    case Value::Type::Integer: return out.addInteger(*value.asInteger());
    case Value::Type::Real: return out.addReal(*value.asReal());
    case Value::Type::String: return out.addString(value.string());
    case Value::Type::Data: return out.addData(value.bytes().data(), value.bytes().size());
    case Value::Type::Date: {
        const std::optional<plistnode::DateParts> parts = plistnode::dateParts(*value.asDate());
        if (!parts) {
            report(error, "date out of the range of property lists");
            return std::nullopt;
        }
        return out.addDate(parts->secondsSince2001());
    }
    case Value::Type::Array: {
        // The container takes its slot before any of its members, so it gets the lower reference,
        // as in libplist's order. It is filled once all its members' references are known.
        const BinaryPlistWriter::Ref array = out.reserve();
        std::vector<BinaryPlistWriter::Ref> members;
        members.reserve(value.arrayItems().size());
        for (const Value& item : value.arrayItems()) {
            const std::optional<BinaryPlistWriter::Ref> member = addBinary(out, item, depth + 1, error);
            if (!member) return std::nullopt;
            members.push_back(*member);
        }
        out.fillArray(array, members);
        return array;
    }
    case Value::Type::Dictionary: {
        const BinaryPlistWriter::Ref dictionary = out.reserve();
        std::vector<BinaryPlistWriter::Ref> keys;
        std::vector<BinaryPlistWriter::Ref> members;
        keys.reserve(value.dictionaryItems().size());
        members.reserve(value.dictionaryItems().size());
        for (const auto& [key, item] : value.dictionaryItems()) {
            // Each key is added just before its value, which is the order that keeps the output
            // byte for byte equal to libplist's.
            keys.push_back(out.addKey(key));
            const std::optional<BinaryPlistWriter::Ref> member = addBinary(out, item, depth + 1, error);
            if (!member) return std::nullopt;
            members.push_back(*member);
        }
        out.fillDictionary(dictionary, keys, members);
        return dictionary;
    }
    }
    // Reached only by a type the switch does not list, and then with no message in `error`.
    return std::nullopt;
}

// Writes the file in place (truncating it), for callers that do not ask for an atomic write. The
// file ends owner-only, also when an older version left it wider; a symbolic link is not written
// through, and more than a read takes (FileManager::kReadLimit) is not written.
bool writeInPlace(const std::string& path, const std::string& bytes, std::string* error) {
    // Anything larger could not be read back by FileManager's reader.
    if (bytes.size() > FileManager::kReadLimit) {
        report(error, path + ": " + std::to_string(bytes.size()) + " bytes are more than a read takes");
        return false;
    }
    const mode_t mode = 0600;
    // O_NOFOLLOW makes open fail on a symbolic link at `path`. O_TRUNC empties the file before any
    // byte is written, so a failed write leaves it short or empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        report(error, path + ": " + std::strerror(errno));
        return false;
    }
    // The mode given to open applies only when the file is created, and the umask can narrow it;
    // fchmod sets 0600 on an existing file too.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        // An interrupted write is retried. A write of zero bytes counts as a failure so that the
        // loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // errno here comes from whichever fchmod or write call failed.
    if (!ok) report(error, path + ": " + std::strerror(errno));
    // An error can surface only at close. Its message does not overwrite that of an earlier
    // failure.
    if (::close(fd) != 0 && ok) {
        report(error, path + ": " + std::strerror(errno));
        ok = false;
    }
    return ok;
}

}  // namespace

std::optional<Value> PropertyList::parse(std::string_view bytes, std::string* error) {
    std::string refusal;
    // The budget is 40 bytes per input byte plus 48 MiB. For a 1,024-byte file that is 40,960 +
    // 50,331,648 = 50,372,608 bytes.
    plistnode::ReadingBudget budget(bytes.size());
    const Owned root = plistnode::parse(bytes, budget, plistnode::Reading::Values, &refusal);
    if (!root) {
        // An empty refusal means the parser rejected the bytes without saying why.
        report(error, refusal.empty() ? "not a property list" : "property list refused: " + refusal);
        return std::nullopt;
    }
    return fromNode(root.get(), error);
}

std::optional<std::string> PropertyList::serialize(const Value& value, Format format,
                                                   std::string* error) {
    if (format == Format::Binary) {
        BinaryPlistWriter out;
        const std::optional<BinaryPlistWriter::Ref> top = addBinary(out, value, 0, error);
        if (!top) return std::nullopt;
        return out.finish(*top);
    }
    const Owned root = toNode(value, 0, error);
    if (!root) return std::nullopt;
    std::string bytes = plistnode::toXml(root.get());
    // An empty encoding is taken as failure, since a valid list always yields some XML.
    if (bytes.empty()) {
        report(error, "the property list could not be encoded");
        return std::nullopt;
    }
    return bytes;
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error) {
    const std::optional<std::string> bytes = FileManager::readFile(path, error);
    if (!bytes) return std::nullopt;
    std::optional<Value> value = parse(*bytes, error);
    // Only parse errors get the path added here; read errors are passed on as FileManager wrote
    // them.
    if (!value && error) *error = path + ": " + *error;
    return value;
}

bool PropertyList::writeFile(const std::string& path, const Value& value,
                             const WriteOptions& options, std::string* error) {
    const std::optional<std::string> bytes = serialize(value, options.format, error);
    if (!bytes) return false;
    // The format is chosen in serialize; the atomic option only chooses how the bytes reach the
    // file.
    if (options.atomic) return FileManager::writeAtomically(path, *bytes, error);
    return writeInPlace(path, *bytes, error);
}

bool PropertyList::writeFileUnlessHeld(const std::string& path, const Value& value, std::string* error) {
    const std::optional<std::string> bytes = serialize(value, Format::Xml, error);
    if (!bytes) return false;
    // A missing or unreadable file reads as nullopt, which never equals the serialized bytes, so
    // the write goes ahead.
    if (FileManager::readFile(path) == bytes) return true;
    return FileManager::writeAtomically(path, *bytes, error);
}

}  // namespace fnd
