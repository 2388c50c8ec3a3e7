#include "KeyedArchive.h"

#include "FileManager.h"
#include "KeyedArchiveReader.h"
#include "KeyedArchiveWriter.h"
#include "PlistNode.h"

namespace fnd {

std::optional<std::string> KeyedArchive::archivedData(const Value& root, std::string* error) {
    KeyedArchiveWriter writer;
    return writer.archive(root, error);
}

std::optional<Value> KeyedArchive::unarchiveObject(std::string_view bytes, std::string* error) {
    std::string refusal;
    plistnode::ReadingBudget budget(bytes.size());
    const plistnode::Owned archive = plistnode::parse(bytes, budget, plistnode::Reading::Nodes, &refusal);
    if (!archive) {
        if (error) {
            *error = bytes.empty()         ? "empty keyed archive"
                     : refusal.empty()     ? "keyed archive is not a property list"
                                           : "keyed archive refused: " + refusal;
        }
        return std::nullopt;
    }
    KeyedArchiveReader reader(archive.get(), budget);
    std::optional<Value> root = reader.root();
    if (!root && error) *error = reader.error();
    return root;
}

bool KeyedArchive::archiveRootObject(const Value& root, const std::string& path, std::string* error) {
    const std::optional<std::string> bytes = archivedData(root, error);
    if (!bytes) return false;
    return FileManager::writeAtomically(path, *bytes, error);
}

std::optional<Value> KeyedArchive::unarchiveObjectWithFile(const std::string& path, std::string* error) {
    const std::optional<std::string> bytes = FileManager::readFile(path, error);
    if (!bytes) return std::nullopt;
    std::optional<Value> root = unarchiveObject(*bytes, error);
    if (!root && error) *error = path + ": " + *error;
    return root;
}

}  // namespace fnd
