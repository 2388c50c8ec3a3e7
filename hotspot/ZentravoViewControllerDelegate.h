#pragma once

// What the connection screen's owner (the root tab controller) does for it.
class ZentravoViewControllerDelegate {
public:
    virtual ~ZentravoViewControllerDelegate() = default;
    // Switches to tab `tab`, counted from 1.
    virtual void GoToTabitem(int tab) = 0;
};
