#include "AppSwitch.h"

#include "AlertView.h"
#include "AlertViewDelegate.h"
#include "Application.h"
#include "Dispatch.h"
#include "Settings.h"

#include <memory>

namespace kits {

namespace {

// The sheet of one hand-off; it keeps itself until a button is chosen.
class HandOffSheet : public ui::AlertViewDelegate, public std::enable_shared_from_this<HandOffSheet> {
public:
    explicit HandOffSheet(std::function<void(int)> chosen) : chosen_(std::move(chosen)) {}

    void show(const std::string& appName, const std::string& content, std::vector<std::string> buttons) {
        self_ = shared_from_this();
        alert_ = std::make_shared<ui::AlertView>(appName, content, this, "取消", std::move(buttons));
        alert_->show();
    }

private:
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override {
        const int chosen = buttonIndex == alertView.cancelButtonIndex() ? -1 : buttonIndex - alertView.firstOtherButtonIndex();
        const auto keep = std::move(self_);
        alert_->setDelegate(nullptr);
        if (chosen_) chosen_(chosen);
    }

    std::function<void(int)> chosen_;
    std::shared_ptr<ui::AlertView> alert_;
    std::shared_ptr<HandOffSheet> self_;
};

}  // namespace

void AppSwitch::show(const std::string& appName, const std::string& content, std::vector<std::string> buttons,
                     std::function<void(int chosen)> chosen) {
    ui::Application::sharedApplication().openedOutside(appName);
    std::make_shared<HandOffSheet>(std::move(chosen))->show(appName, content, std::move(buttons));
}

void AppSwitch::openInApplication(const std::string& url, const std::string& sourceApplication) {
    fnd::Dispatch::asyncMain([url, sourceApplication] { ui::Application::sharedApplication().handleOpenURL(url, sourceApplication); });
}

bool AppSwitch::fact(const std::string& key, bool fallback) {
    const auto& settings = fnd::Settings::shared();
    return settings.has(key) ? settings.boolean(key) : fallback;
}

}  // namespace kits
