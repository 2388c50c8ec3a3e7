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
    // Tells the person that a file of theirs that could not be read for now still cannot, so that
    // what they change in it now may not be kept (fnd::UnreadableFile::kNotWrittenNotification):
    // "<what it holds>暂时无法读取，本次所做的更改可能无法保存，请重新启动客户端。" (提示, 确定), the
    // settings' file holding "客户端的设置信息"; a file of no store it knows, "<name> 暂时无法读取，...".
    // Shown on the main loop's next pass, at each call: the caller tells once.
    static void showNotWritten(const std::string& path);
};
