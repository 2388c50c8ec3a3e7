#include "UnreadableFileAlert.h"

#include "AlertView.h"
#include "Dispatch.h"
#include "UserDefaults.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// What the files of the stores hold, as the person knows it, by the files' names.
struct Held {
    std::string_view file;
    std::string_view what;
};
constexpr Held kHeld[] = {
    {"Config.data", "当前帐号"},
    {"MultipleAccount.data", "帐号列表"},
    {"loginaccount.data", "时长豆帐号绑定的手机号"},
    {"lastTransation.data", "正在进行的购买"},
    {"rennewTransation.data", "已付款、尚待取卡的购买"},
    {"pointsExchange.data", "未完成的时长豆兑换"},
    {"trust.plist", "登录过热点的帐号"},
    {"state.plist", "热点登录状态"},
    {"roamingstate.plist", "漫游登录状态"},
    {"keychain.json", "保存的密码和设备标识"},
    {"storekit-transactions.plist", "已付款、尚未完成的购买"},
    {"notice.plist", "公告"},
    {"deletenoticesid.plist", "已删除的公告"},
};

std::optional<std::string_view> whatIsHeldIn(const std::string& path) {
    if (path == fnd::UserDefaults::standardUserDefaults().path()) return "设置";
    const std::string name = std::filesystem::path(path).filename().string();
    for (const Held& held : kHeld)
        if (held.file == name) return held.what;
    return std::nullopt;
}

std::string messageFor(const std::string& path, const std::string& aside) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string asideName = std::filesystem::path(aside).filename().string();
    if (const std::optional<std::string_view> what = whatIsHeldIn(path))
        return std::string(*what) + "无法读取，原文件 " + name + " 已另存为 " + asideName;
    return name + " 无法读取，原文件已另存为 " + asideName;
}

// What the person is told when a store's file, unread, still cannot be read when it is written.
std::string notWrittenMessageFor(const std::string& path) {
    const std::string mayBeLost = "暂时无法读取，本次所做的更改可能无法保存，请检查存储空间后重新启动程序。";
    if (const std::optional<std::string_view> what = whatIsHeldIn(path)) return std::string(*what) + mayBeLost;
    return std::filesystem::path(path).filename().string() + " " + mayBeLost;
}

void showOnMain(std::string message) {
    fnd::Dispatch::asyncMain(
        [message = std::move(message)] { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); });
}

}  // namespace

void UnreadableFileAlert::show(const std::string& path, const std::string& aside) {
    showOnMain(messageFor(path, aside));
}

void UnreadableFileAlert::showNotWritten(const std::string& path) { showOnMain(notWrittenMessageFor(path)); }
