#pragma once

namespace ui {

class MessageComposeViewController;

// How a text-message composer ended (the phone's MessageComposeResult).
enum class MessageComposeResult { Cancelled, Sent, Failed };

// Hears how a text-message composer ended (the phone's MFMessageComposeViewControllerDelegate). The
// delegate dismisses the composer.
class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& controller,
                                                                 MessageComposeResult result) {
        (void)controller, (void)result;
    }
};

}  // namespace ui
