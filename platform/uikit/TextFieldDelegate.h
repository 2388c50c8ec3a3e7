#pragma once

#include "Unicode.h"

#include <string>

namespace ui {

class TextField;

// Decides and hears the editing of a text field (the phone's UITextFieldDelegate); every method is
// optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& textField) {
        (void)textField;
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField& textField) { (void)textField; }
    virtual bool textFieldShouldEndEditing(TextField& textField) {
        (void)textField;
        return true;
    }
    virtual void textFieldDidEndEditing(TextField& textField) { (void)textField; }
    // `range` is in UTF-16 code units of the current text; `replacement` is what would replace it.
    virtual bool textFieldShouldChangeCharactersInRange(TextField& textField, TextRange range,
                                                        const std::string& replacement) {
        (void)textField, (void)range, (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField& textField) {
        (void)textField;
        return true;
    }
    virtual bool textFieldShouldReturn(TextField& textField) {
        (void)textField;
        return true;
    }
};

}  // namespace ui
