#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {

// What alerts and action sheets share: a title, buttons by index, a tag, and being shown on top of
// every window until a button is pressed. A shown popup is kept alive by the application until it is
// dismissed, so its creator need not keep it.
class Popup : public std::enable_shared_from_this<Popup> {
public:
    virtual ~Popup() = default;
    Popup(const Popup&) = delete;
    Popup& operator=(const Popup&) = delete;

    virtual std::string className() const = 0;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    // The title at `index`, empty when out of range.
    std::string buttonTitleAtIndex(int index) const;
    const std::vector<std::string>& buttonTitles() const { return buttons_; }
    // Appends a button; returns its index.
    int addButtonWithTitle(std::string title);
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int index) { cancelIndex_ = index; }
    // False for a button the popup does not let a person press now.
    virtual bool isButtonEnabled(int index) const { return index >= 0 && index < numberOfButtons(); }

    bool isVisible() const { return visible_; }

    // A person presses the button at `index`: clicked, then will-dismiss, then did-dismiss.
    void pressButton(int index);
    // The program closes the popup as if `index` were chosen, without the clicked call.
    void dismissWithClickedButtonIndex(int index, bool animated);

protected:
    Popup() = default;
    // Puts the popup on top of the application's popups.
    void present();
    virtual void notifyWillPresent() {}
    virtual void notifyDidPresent() {}
    virtual void notifyClicked(int index) = 0;
    virtual void notifyWillDismiss(int index) = 0;
    virtual void notifyDidDismiss(int index) = 0;

private:
    void close(int index, bool clicked);

    std::string title_;
    int tag_ = 0;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    bool visible_ = false;
};

using PopupPtr = std::shared_ptr<Popup>;

}  // namespace ui
