#pragma once

#include <string>

// Tells the person that a file of theirs could not be read and was set aside
// (fnd::UnreadableFile): the alert "<name> 无法读取，原文件已另存为 <name aside>" (提示, 确定),
// shown on the main loop's next pass.
class UnreadableFileAlert {
public:
    UnreadableFileAlert() = delete;

    static void show(const std::string& path, const std::string& aside);
};
