#include "MessageComposeViewController.h"

#include "ComposeSheetController.h"
#include "Device.h"
#include "SystemTexts.h"

namespace ui {

bool MessageComposeViewController::canSendText() { return Device::currentDevice().canSendText(); }

MessageComposeViewController::MessageComposeViewController()
    : sheet_(std::make_shared<ComposeSheetController>(
          SystemTexts::kNewMessage, [this] { finishWithResult(Result::Cancelled); },
          [this] { finishWithResult(Result::Sent); })) {
    setViewControllers({sheet_});
    refresh();
}

std::vector<std::string> MessageComposeViewController::recipients() const { return sheet_->recipients(); }

void MessageComposeViewController::setRecipients(const std::vector<std::string>& recipients) {
    sheet_->setRecipients(recipients);
}

void MessageComposeViewController::setBody(std::string body) {
    body_ = std::move(body);
    refresh();
}

void MessageComposeViewController::refresh() { sheet_->setFields({{"", body_}}); }

void MessageComposeViewController::finishWithResult(Result result) {
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->messageComposeViewControllerDidFinishWithResult(*this, result);
    }
}

}  // namespace ui
