#pragma once

#include <string>

namespace ui {

class MailComposeViewController;

// How a mail composer ended (the phone's MFMailComposeResult).
enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

// Hears how a mail composer ended (the phone's MFMailComposeViewControllerDelegate). The delegate
// dismisses the composer.
class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, MailComposeResult result,
                                                          const std::string& error) {
        (void)controller, (void)result, (void)error;
    }
};

}  // namespace ui
