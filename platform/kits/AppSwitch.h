#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kits {

// How the social-app stand-ins play the app they replace. A hand-off tells the application it
// opened that app outside itself and shows the app's sheet (an alert titled with the app's name,
// the content as its message, a cancel button and the confirming buttons) over the key window; the person chooses in the shell or a test presses a button. The
// choice goes to `chosen` (the button's index among the confirming buttons, or -1 for cancel) and
// the answer travels back as the real app's would: an address opened in the application
// (openInApplication), which reaches the application delegate's open-URL call on a later pass of
// the main run loop. Main thread.
class AppSwitch {
public:
    static void show(const std::string& appName, const std::string& content, std::vector<std::string> buttons,
                     std::function<void(int chosen)> chosen);
    // Hands `url` to the application as opened by `sourceApplication`, on the next main-loop pass.
    static void openInApplication(const std::string& url, const std::string& sourceApplication);
    // A deployment fact of a kit ("kits.<kit>.<fact>"); `fallback` when the settings do not say.
    static bool fact(const std::string& key, bool fallback);
};

}  // namespace kits
