#pragma once

namespace ui {

class MessageComposeViewController;

// Hears how a text-message composer ended (the phone's MFMessageComposeViewControllerDelegate). The
// delegate dismisses the composer.
class MessageComposeViewControllerDelegate {
public:
    enum class Result { Cancelled, Sent, Failed };

    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& controller,
                                                                 Result result) {
        (void)controller, (void)result;
    }
};

}  // namespace ui
