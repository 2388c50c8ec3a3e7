#pragma once

#include <string>

// Tells the person that a file of theirs could not be read and was set aside
// (fnd::UnreadableFile), saying what it held and where it went, so that they know what to look
// for again and can find the file: "<what it held>无法读取，原文件 <name> 已另存为 <name aside>"
// (提示, 确定), such as "帐号列表无法读取，原文件 MultipleAccount.data 已另存为
// MultipleAccount.data.unreadable"; a file of no store it knows, "<name> 无法读取，原文件已另存为
// <name aside>". Shown on the main loop's next pass.
class UnreadableFileAlert {
public:
    UnreadableFileAlert() = delete;

    static void show(const std::string& path, const std::string& aside);
};
