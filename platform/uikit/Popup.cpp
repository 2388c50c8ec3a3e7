#include "Popup.h"

#include "Application.h"

namespace ui {

std::string Popup::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[static_cast<std::size_t>(index)] : std::string{};
}

int Popup::addButtonWithTitle(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

void Popup::present() {
    if (visible_) {
        return;
    }
    notifyWillPresent();
    visible_ = true;
    Application::sharedApplication().pushPopup(shared_from_this());
    notifyDidPresent();
}

void Popup::pressButton(int index) { close(index, true); }

void Popup::dismissWithClickedButtonIndex(int index, bool) { close(index, false); }

void Popup::close(int index, bool clicked) {
    if (!visible_) {
        return;
    }
    auto keep = shared_from_this();
    if (clicked) {
        notifyClicked(index);
    }
    notifyWillDismiss(index);
    visible_ = false;
    Application::sharedApplication().removePopup(*this);
    notifyDidDismiss(index);
}

}  // namespace ui
