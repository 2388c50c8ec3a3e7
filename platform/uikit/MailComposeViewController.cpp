#include "MailComposeViewController.h"

#include "ComposeSheetController.h"
#include "Device.h"
#include "RecipientsLine.h"
#include "SystemTexts.h"

namespace ui {

bool MailComposeViewController::canSendMail() { return Device::currentDevice().canSendMail(); }

MailComposeViewController::MailComposeViewController()
    : sheet_(std::make_shared<ComposeSheetController>(
          SystemTexts::kNewMail, ComposeSheetController::Form::Mail, [this] { finishWithResult(Result::Cancelled); },
          [this] { finishWithResult(Result::Sent); })) {
    setViewControllers({sheet_});
}

const std::string& MailComposeViewController::subject() const { return sheet_->subject(); }

void MailComposeViewController::setSubject(std::string subject) { sheet_->setSubject(std::move(subject)); }

std::vector<std::string> MailComposeViewController::toRecipients() const { return sheet_->recipients(); }

void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    sheet_->setRecipients(recipients);
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> recipients) {
    cc_ = std::move(recipients);
    refresh();
}

const std::string& MailComposeViewController::messageBody() const { return sheet_->text(); }

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    sheet_->setText(std::move(body));
    html_ = isHTML;
}

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType,
                                                  std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    refresh();
}

void MailComposeViewController::refresh() {
    std::vector<ComposeSheetController::Line> above;
    if (!cc_.empty()) {
        above.push_back({"抄送:", RecipientsLine::joined(cc_)});
    }
    std::vector<ComposeSheetController::Line> below;
    for (const auto& attachment : attachments_) {
        below.push_back({"附件:", attachment.fileName});
    }
    sheet_->setLines(std::move(above), std::move(below));
}

void MailComposeViewController::finishWithResult(Result result, const std::string& error) {
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->mailComposeControllerDidFinishWithResult(*this, result, error);
    }
}

}  // namespace ui
