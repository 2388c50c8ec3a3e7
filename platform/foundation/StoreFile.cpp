#include "StoreFile.h"

#include "FileManager.h"
#include "KeyedArchive.h"
#include "PropertyList.h"
#include "UnreadableFile.h"

namespace fnd {

namespace {

std::optional<Value> decode(const std::string& bytes, StoreFile::Form form, std::string* error) {
    switch (form) {
        case StoreFile::Form::PropertyList: return PropertyList::parse(bytes, error);
        case StoreFile::Form::KeyedArchive: return KeyedArchive::unarchiveObject(bytes, error);
    }
    return std::nullopt;
}

}  // namespace

StoreFile::Contents StoreFile::read(const std::string& path, Form form, Value::Type type, const std::string& store) {
    std::string error;
    const std::optional<std::string> bytes = FileManager::readPrivateFile(path, &error);
    if (!bytes && !FileManager::exists(path)) return {};
    std::string cause;
    if (!bytes) {
        cause = error;
    } else if (std::optional<Value> root = decode(*bytes, form, &error); !root) {
        cause = path + " cannot be read: " + error;
    } else if (root->type() != type) {
        cause = path + " holds the wrong kind of root (" + std::string(root->typeName()) + ")";
    } else {
        return {std::move(root), std::nullopt};
    }
    return {std::nullopt, UnreadableFile::setAside(path, store, cause)};
}

}  // namespace fnd
