#include "StoredArchive.h"

#include "UnreadableFileAlert.h"

#include "StoreFile.h"

std::optional<fnd::Value> StoredArchive::read(const std::string& path, fnd::Value::Type type, const std::string& store) {
    fnd::StoreFile::Contents stored = fnd::StoreFile::read(path, fnd::StoreFile::Form::KeyedArchive, type, store);
    if (stored.aside) UnreadableFileAlert::show(path, *stored.aside);
    return std::move(stored.root);
}
