#include "MessageComposeViewController.h"

#include "ComposeSheetController.h"
#include "Device.h"
#include "SystemTexts.h"

namespace ui {

bool MessageComposeViewController::canSendText() { return Device::currentDevice().canSendText(); }

MessageComposeViewController::MessageComposeViewController()
    : sheet_(std::make_shared<ComposeSheetController>(SystemTexts::kNewMessage, ComposeSheetController::Form::Message,
                                                      [this] { finishWithResult(Result::Cancelled); },
                                                      [this] { finishWithResult(Result::Sent); })) {
    setViewControllers({sheet_});
}

std::vector<std::string> MessageComposeViewController::recipients() const { return sheet_->recipients(); }

void MessageComposeViewController::setRecipients(const std::vector<std::string>& recipients) {
    sheet_->setRecipients(recipients);
}

const std::string& MessageComposeViewController::body() const { return sheet_->text(); }

void MessageComposeViewController::setBody(std::string body) { sheet_->setText(std::move(body)); }

void MessageComposeViewController::finishWithResult(Result result) {
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->messageComposeViewControllerDidFinishWithResult(*this, result);
    }
}

}  // namespace ui
