#include "StoredArchive.h"

#include "AlertView.h"
#include "Dispatch.h"
#include "FileManager.h"
#include "KeyedArchive.h"
#include "UnreadableFile.h"

#include <filesystem>

namespace {

void setAside(const std::string& path, const std::string& store, const std::string& cause) {
    const std::optional<std::string> aside = fnd::UnreadableFile::setAside(path, store, cause);
    if (!aside) return;
    const std::string message = std::filesystem::path(path).filename().string() + " 无法读取，原文件已另存为 " +
                                std::filesystem::path(*aside).filename().string();
    fnd::Dispatch::asyncMain([message] { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); });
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
