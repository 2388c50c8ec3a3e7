#pragma once

#include "Color.h"
#include "Control.h"
#include "Image.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class ImageView;
class Label;

// A push button (the phone's UIButton): a title, title colour, image and background image for each
// control state; a state without its own value shows the normal one. The title label and image view
// are subviews of the button.
class Button : public Control {
public:
    enum class Type { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

    static std::shared_ptr<Button> buttonWithType(Type type);
    explicit Button(Rect frame = {}, Type type = Type::Custom);
    std::string className() const override { return "Button"; }

    Type buttonType() const { return type_; }

    void setTitle(std::string title, unsigned state);
    std::string titleForState(unsigned state) const;
    void setTitleColor(Color color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setTitleShadowColor(Color color, unsigned state);
    void setImage(ImagePtr image, unsigned state);
    ImagePtr imageForState(unsigned state) const;
    void setBackgroundImage(ImagePtr image, unsigned state);
    ImagePtr backgroundImageForState(unsigned state) const;

    std::string currentTitle() const { return titleForState(state()); }
    std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
    ImagePtr currentImage() const { return imageForState(state()); }
    ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

    Label& titleLabel() { return *titleLabel_; }
    ImageView& imageView() { return *imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets insets) { contentInsets_ = insets; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets) { titleInsets_ = insets; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets insets) { imageInsets_ = insets; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsWhenHighlighted_ = adjusts; }
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts) { adjustsWhenDisabled_ = adjusts; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool shows) { showsTouch_ = shows; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

protected:
    void stateDidChange() override;

private:
    void refresh();
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);

    Type type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> titleShadowColors_;
    std::map<unsigned, ImagePtr> images_;
    std::map<unsigned, ImagePtr> backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsWhenHighlighted_ = true;
    bool adjustsWhenDisabled_ = true;
    bool showsTouch_ = false;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace ui
