#pragma once

#include "MailComposeViewControllerDelegate.h"
#include "NavigationController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class ComposeSheetController;

// The system mail composer (the phone's MFMailComposeViewController), shown inside the application:
// present it modally; a person types the recipients ("收件人:", which toRecipients() then reads),
// may edit the subject ("主题:") and the text ("正文"), which subject() and messageBody() then give,
// and sends ("发送", only with one or more recipients) or cancels ("取消"); the delegate hears the
// result. See ComposeSheetController for the sheet and where the focus goes when it opens.
class MailComposeViewController : public NavigationController {
public:
    using Result = MailComposeResult;
    struct Attachment {
        std::vector<std::uint8_t> data;
        std::string mimeType;
        std::string fileName;
    };

    // Whether a mail account is set up (Device::canSendMail).
    static bool canSendMail();

    MailComposeViewController();
    std::string className() const override { return "MailComposeViewController"; }

    MailComposeViewControllerDelegate* mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) { delegate_ = delegate; }

    const std::string& subject() const;
    void setSubject(std::string subject);
    std::vector<std::string> toRecipients() const;
    void setToRecipients(const std::vector<std::string>& recipients);
    const std::vector<std::string>& ccRecipients() const { return cc_; }
    void setCcRecipients(std::vector<std::string> recipients);
    const std::vector<std::string>& bccRecipients() const { return bcc_; }
    void setBccRecipients(std::vector<std::string> recipients) { bcc_ = std::move(recipients); }
    const std::string& messageBody() const;
    bool isBodyHTML() const { return html_; }
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType, std::string fileName);
    const std::vector<Attachment>& attachments() const { return attachments_; }

    // The composer ends with `result` (its buttons give Sent and Cancelled).
    void finishWithResult(Result result, const std::string& error = {});

private:
    void refresh();

    std::shared_ptr<ComposeSheetController> sheet_;
    MailComposeViewControllerDelegate* delegate_ = nullptr;
    std::vector<std::string> cc_;
    std::vector<std::string> bcc_;
    bool html_ = false;
    std::vector<Attachment> attachments_;
};

}  // namespace ui
