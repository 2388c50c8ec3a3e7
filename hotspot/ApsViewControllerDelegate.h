#pragma once

class ApsViewController;

// Hears the hotspot chosen in the hotspot list; the receiver reads the list's title, which is then
// the chosen entry's title.
class ApsViewControllerDelegate {
public:
    virtual ~ApsViewControllerDelegate() = default;
    virtual void apsViewControllerDidSelection(ApsViewController& list) = 0;
};
