#pragma once

class CityViewController;

// Hears the home area chosen in a CityViewController; the receiver reads selected() from it.
class CityViewControllerDelegate {
public:
    virtual ~CityViewControllerDelegate() = default;
    virtual void cityViewControllerDidSelecton(CityViewController& picker) = 0;
};
