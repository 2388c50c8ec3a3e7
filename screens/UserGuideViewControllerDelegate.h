#pragma once

class UserGuideViewController;

// Hears that the first-run guide is done (its "立即体验" button on the last page was tapped).
class UserGuideViewControllerDelegate {
public:
    virtual ~UserGuideViewControllerDelegate() = default;
    virtual void beginSetRootViewController(UserGuideViewController& guide) = 0;
};
