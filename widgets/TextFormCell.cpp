#include "TextFormCell.h"

#include "Label.h"

TextFormCell::TextFormCell(Style style, std::string reuseIdentifier, double labelWidth, const ui::Font& font)
    : TextFormCell(style, std::move(reuseIdentifier)) {
    labelWidth_ = labelWidth;
    textLabel().setFont(font);
    textFieldWidth_ = 0;
}

TextFormCell::TextFormCell(Style style, std::string reuseIdentifier) : TableViewCell(style, std::move(reuseIdentifier)) {
    textField_ = std::make_shared<ui::TextField>();
    textField_->setAdjustsFontSizeToFitWidth(true);
    textField_->setTextColor(ui::Color::blackColor());
    textField_->setAutocorrectionType(ui::TextInputTraits::AutocorrectionType::No);
    textField_->setAutocapitalizationType(ui::TextInputTraits::AutocapitalizationType::None);
    textField_->setTextAlignment(ui::TextAlignment::Left);
    textField_->setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
    contentView().addSubview(textField_);
}

TextFormCell::~TextFormCell() {
    if (textField_) {
        textField_->setDelegate(nullptr);
    }
}

void TextFormCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    ui::Label& label = textLabel();
    ui::Rect frame = label.frame();
    label.setFrame({frame.x(), frame.y(), labelWidth_, frame.height()});
    if (textFieldWidth_ == 0) {
        textFieldWidth_ = kDefaultTextFieldWidth;
    }
    if (textField_) {
        textField_->setFrame({frame.x() + labelWidth_ + 15, 0, textFieldWidth_, frame.height()});
    }
}
