#include "StoredArchive.h"

#include "UnreadableFileAlert.h"

#include "FileManager.h"
#include "KeyedArchive.h"
#include "UnreadableFile.h"

namespace {

void setAside(const std::string& path, const std::string& store, const std::string& cause) {
    if (const std::optional<std::string> aside = fnd::UnreadableFile::setAside(path, store, cause))
        UnreadableFileAlert::show(path, *aside);
}

}  // namespace

std::optional<fnd::Value> StoredArchive::read(const std::string& path, fnd::Value::Type type, const std::string& store) {
    if (!fnd::FileManager::exists(path)) return std::nullopt;
    std::string error;
    std::optional<fnd::Value> root = fnd::KeyedArchive::unarchiveObjectWithFile(path, &error);
    if (!root) {
        setAside(path, store, "cannot read " + error);
        return std::nullopt;
    }
    if (root->type() != type) {
        setAside(path, store, path + " holds the wrong kind of root (" + std::string(root->typeName()) + ")");
        return std::nullopt;
    }
    return root;
}
