#include "MailComposeViewController.h"

#include "ComposeSheetController.h"
#include "Device.h"
#include "RecipientsLine.h"
#include "SystemTexts.h"

namespace ui {

bool MailComposeViewController::canSendMail() { return Device::currentDevice().canSendMail(); }

MailComposeViewController::MailComposeViewController()
    : sheet_(std::make_shared<ComposeSheetController>(
          SystemTexts::kNewMail, [this] { finishWithResult(Result::Cancelled); },
          [this] { finishWithResult(Result::Sent); })) {
    setViewControllers({sheet_});
    refresh();
}

void MailComposeViewController::setSubject(std::string subject) {
    subject_ = std::move(subject);
    sheet_->setTitle(subject_.empty() ? SystemTexts::kNewMail : subject_);
    refresh();
}

std::vector<std::string> MailComposeViewController::toRecipients() const { return sheet_->recipients(); }

void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients) {
    sheet_->setRecipients(recipients);
}

void MailComposeViewController::setCcRecipients(std::vector<std::string> recipients) {
    cc_ = std::move(recipients);
    refresh();
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
    body_ = std::move(body);
    html_ = isHTML;
    refresh();
}

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType,
                                                  std::string fileName) {
    attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    refresh();
}

void MailComposeViewController::refresh() {
    std::vector<std::pair<std::string, std::string>> fields;
    if (!cc_.empty()) {
        fields.emplace_back("抄送:", RecipientsLine::joined(cc_));
    }
    fields.emplace_back("主题:", subject_);
    fields.emplace_back("", body_);
    for (const auto& attachment : attachments_) {
        fields.emplace_back("附件:", attachment.fileName);
    }
    sheet_->setFields(std::move(fields));
}

void MailComposeViewController::finishWithResult(Result result, const std::string& error) {
    auto keep = weak_from_this().lock();
    if (delegate_) {
        delegate_->mailComposeControllerDidFinishWithResult(*this, result, error);
    }
}

}  // namespace ui
