#include "Button.h"

#include "ImageView.h"
#include "Label.h"
#include "TextMeasure.h"

#include <algorithm>

namespace ui {

std::shared_ptr<Button> Button::buttonWithType(Type type) {
    Size size{};
    switch (type) {
    case Type::DetailDisclosure:
    case Type::InfoLight:
    case Type::InfoDark:
    case Type::ContactAdd: size = {22, 22}; break;
    default: break;
    }
    return std::make_shared<Button>(Rect{{0, 0}, size}, type);
}

Button::Button(Rect frame, Type type)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::systemFontOfSize(type == Type::Custom ? 18 : 15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    if (type == Type::Custom) {
        titleColors_[ControlState::Normal] = Color::whiteColor();
    } else {
        titleColors_[ControlState::Normal] = Color::rgb(0, 122, 255);
    }
    addSubview(imageView_);
    addSubview(titleLabel_);
    refresh();
}

template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    auto it = values.find(state);
    if (it != values.end()) {
        return it->second;
    }
    it = values.find(ControlState::Normal);
    if (it != values.end()) {
        return it->second;
    }
    return std::nullopt;
}

void Button::setTitle(std::string title, unsigned state) {
    titles_[state] = std::move(title);
    refresh();
}

std::string Button::titleForState(unsigned state) const { return lookup(titles_, state).value_or(std::string{}); }

void Button::setTitleColor(Color color, unsigned state) {
    titleColors_[state] = std::move(color);
    refresh();
}

std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void Button::setTitleShadowColor(Color color, unsigned state) { titleShadowColors_[state] = std::move(color); }

void Button::setImage(ImagePtr image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}

ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(ImagePtr image, unsigned state) {
    backgroundImages_[state] = std::move(image);
    refresh();
}

ImagePtr Button::backgroundImageForState(unsigned state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
    titleLabel_->setText(currentTitle());
    if (auto color = currentTitleColor()) {
        titleLabel_->setTextColor(*color);
    }
    imageView_->setImage(currentImage());
    setNeedsLayout();
}

Size Button::sizeThatFits(Size) const {
    Size title = TextMeasure::size(currentTitle(), titleLabel_->font(), {}, 1);
    Size image = currentImage() ? currentImage()->size() : Size{};
    if (ImagePtr background = currentBackgroundImage(); background && title.width == 0 && image.width == 0) {
        return background->size();
    }
    double width = title.width + image.width + contentInsets_.left + contentInsets_.right + titleInsets_.left +
                   titleInsets_.right + imageInsets_.left + imageInsets_.right;
    double height = std::max(title.height, image.height) + contentInsets_.top + contentInsets_.bottom;
    return {width, height};
}

void Button::layoutSubviews() {
    Rect content = bounds().inset(contentInsets_);
    Size title = TextMeasure::size(currentTitle(), titleLabel_->font(), {}, 1);
    Size image = currentImage() ? currentImage()->size() : Size{};
    double total = title.width + image.width;
    double x = content.x();
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    default: x = content.x() + (content.width() - total) / 2; break;
    }
    double midY = content.midY();
    imageView_->setFrame(
        Rect{x, midY - image.height / 2, image.width, image.height}.inset(imageInsets_));
    titleLabel_->setFrame(
        Rect{x + image.width, midY - title.height / 2, title.width, title.height}.inset(titleInsets_));
}

}  // namespace ui
