#pragma once

namespace ui {

// Texts the platform itself shows, in the language of the devices the application serves
// (simplified Chinese).
namespace SystemTexts {
constexpr const char* kBack = "返回";
constexpr const char* kDone = "完成";
constexpr const char* kCancel = "取消";
constexpr const char* kEdit = "编辑";
constexpr const char* kSave = "存储";
constexpr const char* kDelete = "删除";
constexpr const char* kSend = "发送";
constexpr const char* kNewMessage = "新信息";
constexpr const char* kNewMail = "新邮件";
}  // namespace SystemTexts

}  // namespace ui
