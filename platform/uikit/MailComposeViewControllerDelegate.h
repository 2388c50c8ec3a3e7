#pragma once

#include <string>

namespace ui {

class MailComposeViewController;

// Hears how a mail composer ended (the phone's MFMailComposeViewControllerDelegate). The delegate
// dismisses the composer.
class MailComposeViewControllerDelegate {
public:
    enum class Result { Cancelled, Saved, Sent, Failed };

    virtual ~MailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller, Result result,
                                                          const std::string& error) {
        (void)controller, (void)result, (void)error;
    }
};

}  // namespace ui
