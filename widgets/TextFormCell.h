#pragma once

#include "Font.h"
#include "TableViewCell.h"
#include "TextField.h"

#include <memory>
#include <string>

// A form row: the cell's text label at a fixed width and a text field beside it.
class TextFormCell : public ui::TableViewCell {
public:
    static constexpr double kDefaultTextFieldWidth = 160;

    // The phone's initWithStyleFont:reuseIdentifier:labelWidth:font:.
    TextFormCell(Style style, std::string reuseIdentifier, double labelWidth, const ui::Font& font);
    // The phone's initWithStyle:reuseIdentifier: (a label width of 0).
    TextFormCell(Style style, std::string reuseIdentifier);
    ~TextFormCell() override;

    const ui::TextFieldPtr& textField() const { return textField_; }
    void setTextField(ui::TextFieldPtr textField) { textField_ = std::move(textField); }
    double labelWidth() const { return labelWidth_; }
    // 0 stands for 160 points.
    double textFieldWidth() const { return textFieldWidth_; }
    void setTextFieldWidth(double width) { textFieldWidth_ = width; }

    void layoutSubviews() override;
    std::string className() const override { return "TextFormCell"; }

private:
    ui::TextFieldPtr textField_;
    double labelWidth_ = 0;
    double textFieldWidth_ = 0;
};
