#include "UnreadableFileAlert.h"

#include "AlertView.h"
#include "Dispatch.h"

#include <filesystem>
#include <memory>

void UnreadableFileAlert::show(const std::string& path, const std::string& aside) {
    const std::string message = std::filesystem::path(path).filename().string() + " 无法读取，原文件已另存为 " +
                                std::filesystem::path(aside).filename().string();
    fnd::Dispatch::asyncMain([message] { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); });
}
