#pragma once

class FeedbackTypeViewController;

// Hears the feedback type chosen in the picker, read from its feedbacktype().
class FeedbackTypeViewControllerDelegate {
public:
    virtual ~FeedbackTypeViewControllerDelegate() = default;
    virtual void feedbackTypeDidSelection(FeedbackTypeViewController& picker) = 0;
};
