/*
 * Reads a store's file into a Value and settles whether the store may write over it. A missing
 * file reads as nothing and is released. A failure that may pass keeps the file in place and kept
 * from writes. An undecodable file or a wrong root type is set aside through UnreadableFile; it is
 * released when that works and kept otherwise. A decoded root of the right type is released and
 * returned. noteFailedWrite announces only for a path kept from writes.
 */
#include "StoreFile.h"

#include "FileManager.h"
#include "KeyedArchive.h"
#include "Log.h"
#include "PropertyList.h"
#include "UnreadableFile.h"

namespace fnd {

namespace {

std::optional<Value> decode(const std::string& bytes, StoreFile::Form form, std::string* error) {
    switch (form) {
        case StoreFile::Form::PropertyList: return PropertyList::parse(bytes, error);
        case StoreFile::Form::KeyedArchive: return KeyedArchive::unarchiveObject(bytes, error);
    }
    // Reached only for a form value outside the enum.
    return std::nullopt;
}

}  // namespace

StoreFile::Contents StoreFile::read(const std::string& path, Form form, Value::Type type, const std::string& store) {
    std::string error;
    // Starts as Passing, so a failed read that leaves it unset is treated as one that may pass:
    // the file is kept, not set aside.
    FileManager::ReadFailure failure = FileManager::ReadFailure::Passing;
    const std::optional<std::string> bytes = FileManager::readPrivateFile(path, &error, &failure);
    std::string cause;
    if (!bytes && failure == FileManager::ReadFailure::Missing) {
        FileManager::releaseFromWrites(path);
        return {};
    }
    if (!bytes && failure == FileManager::ReadFailure::Passing) {
        // The file may be sound: it stays, and the store's writes leave it alone until it is read.
        Log::warning(store + ": " + error + "; the file is kept as it is and not written until it is read");
        FileManager::keepFromWrites(path, "its store could not read it: " + error);
        return {std::nullopt, std::nullopt, true};
    }
    // A read failure that is neither missing nor passing is set aside like a damaged file.
    if (!bytes) {
        cause = error;
    } else if (std::optional<Value> root = decode(*bytes, form, &error); !root) {
        cause = path + " cannot be read: " + error;
    } else if (root->type() != type) {
        cause = path + " holds the wrong kind of root (" + std::string(root->typeName()) + ")";
    } else {
        FileManager::releaseFromWrites(path);
        return {std::move(root), std::nullopt};
    }
    std::optional<std::string> aside = UnreadableFile::setAside(path, store, cause);
    if (aside) {
        FileManager::releaseFromWrites(path);
        return {std::nullopt, std::move(aside), false};
    }
    // The file stays where it is, so later writes must not replace it.
    FileManager::keepFromWrites(path, "its store can neither read it nor set it aside");
    return {std::nullopt, std::nullopt, true};
}

bool StoreFile::noteFailedWrite(const std::string& path) {
    if (!FileManager::isKeptFromWrites(path)) return false;
    UnreadableFile::announceNotWritten(path);
    return true;
}

}  // namespace fnd
