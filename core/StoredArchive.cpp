#include "StoredArchive.h"

#include "UnreadableFileAlert.h"

#include "KeyedArchive.h"
#include "Log.h"
#include "StoreFile.h"

std::optional<fnd::Value> StoredArchive::read(const std::string& path, fnd::Value::Type type, const std::string& store) {
    return find(path, type, store).root;
}

StoredArchive::Found StoredArchive::find(const std::string& path, fnd::Value::Type type, const std::string& store) {
    fnd::StoreFile::Contents stored = fnd::StoreFile::read(path, fnd::StoreFile::Form::KeyedArchive, type, store);
    if (stored.aside) UnreadableFileAlert::show(path, *stored.aside);
    return {std::move(stored.root), stored.kept};
}

bool StoredArchive::write(const fnd::Value& root, const std::string& path, const std::string& store) {
    std::string error;
    if (fnd::KeyedArchive::archiveRootObject(root, path, &error)) return true;
    fnd::Log::error(store + ": cannot write " + path + ": " + error);
    fnd::StoreFile::noteFailedWrite(path);
    return false;
}
