#pragma once

#include <string>

namespace ui {
class ViewController;
}

// The three offer-wall kits as the application opens them, by the "appId" the service gives an
// offer-wall item: 1 the points wall, 4 the publisher wall, 3 the app-key wall. Each kit is started
// with its identifiers from the deployment settings and the offer-wall user id right before it is
// shown. Main thread.
class OfferWalls {
public:
    enum class Opening {
        Opened,
        // The app-key wall on a system before version 6.
        Unsupported,
        // No kit has that id.
        NoWall,
    };

    // The device identifier, followed by "TIVORO" and the bound phone when one is bound.
    static std::string userId();
    // Starts and shows the wall of `appId`; the app-key wall is shown over `presenter`.
    static Opening open(int appId, const ui::ViewController& presenter);
};
