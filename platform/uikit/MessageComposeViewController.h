#pragma once

#include "MessageComposeViewControllerDelegate.h"
#include "NavigationController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ComposeSheetController;

// The system text-message composer (the phone's MFMessageComposeViewController), shown inside the
// application: present it modally; a person types the recipients ("收件人:", which recipients() then
// reads), may edit the text ("正文"), which body() then gives, and sends ("发送", only with one or
// more recipients) or cancels ("取消"); the delegate hears the result. See ComposeSheetController
// for the sheet and where the focus goes when it opens.
class MessageComposeViewController : public NavigationController {
public:
    using Result = MessageComposeResult;

    // Whether the device sends text messages (Device::canSendText).
    static bool canSendText();

    MessageComposeViewController();
    std::string className() const override { return "MessageComposeViewController"; }

    MessageComposeViewControllerDelegate* messageComposeDelegate() const { return delegate_; }
    void setMessageComposeDelegate(MessageComposeViewControllerDelegate* delegate) { delegate_ = delegate; }

    std::vector<std::string> recipients() const;
    void setRecipients(const std::vector<std::string>& recipients);
    const std::string& body() const;
    void setBody(std::string body);

    // The composer ends with `result` (its buttons give Sent and Cancelled).
    void finishWithResult(Result result);

private:
    std::shared_ptr<ComposeSheetController> sheet_;
    MessageComposeViewControllerDelegate* delegate_ = nullptr;
};

}  // namespace ui
