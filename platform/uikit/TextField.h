#pragma once

#include "Color.h"
#include "EditableText.h"
#include "Control.h"
#include "Font.h"
#include "Image.h"
#include "TextAlignment.h"
#include "TextInputTraits.h"
#include "Unicode.h"

#include <optional>
#include <string>

namespace ui {

class TextFieldDelegate;
class Typing;

// A one-line text input (the phone's UITextField). setText() changes the text quietly, as the
// program does; the driver's calls play a person: typing asks the delegate about every character,
// then sends EditingChanged and posts "UITextFieldTextDidChangeNotification"; taking and leaving the
// focus ask and tell the delegate and send EditingDidBegin / EditingDidEnd.
class TextField : public Control, public TextInputTraits {
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

    static constexpr const char* kTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

    TextField();
    explicit TextField(Rect frame);
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_.string(); }
    void setText(std::string text) { text_.set(std::move(text)); }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = std::move(color); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style) { borderStyle_ = style; }
    const ImagePtr& background() const { return background_; }
    void setBackground(ImagePtr image) { background_ = std::move(image); }
    ViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(ViewMode mode) { clearButtonMode_ = mode; }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFont_ = adjusts; }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double size) { minimumFontSize_ = size; }
    const ViewPtr& leftView() const { return leftView_; }
    void setLeftView(ViewPtr view);
    ViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(ViewMode mode) { leftViewMode_ = mode; }
    const ViewPtr& rightView() const { return rightView_; }
    void setRightView(ViewPtr view);
    ViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(ViewMode mode) { rightViewMode_ = mode; }
    const ViewPtr& inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(ViewPtr view) { inputAccessoryView_ = std::move(view); }

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    bool isEditing() const { return editing_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool isTextInput() const override { return true; }

    // A person types `text` at the end, one character at a time; characters the delegate refuses are
    // left out. True when the text changed.
    bool insertText(const std::string& text);
    // A person deletes the last character.
    bool deleteBackward();
    // A person selects everything and types `text` over it (an empty text deletes it all).
    bool replaceAllText(const std::string& text);
    // The clear button: asks textFieldShouldClear.
    bool clearText();
    // The return key: asks textFieldShouldReturn; when it agrees, sends EditingDidEndOnExit, which
    // also ends editing when an action listens for it.
    void pressReturn();

    // A tap puts the focus in the field.
    void performTap() override;

protected:
    bool shouldBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    bool shouldResignFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool applyChange(TextRange range, const std::string& replacement);
    Typing typing();
    void textDidChange();

    EditableText text_;
    std::string placeholder_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    BorderStyle borderStyle_ = BorderStyle::None;
    ImagePtr background_;
    ViewMode clearButtonMode_ = ViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    bool adjustsFont_ = false;
    double minimumFontSize_ = 0;
    ViewPtr leftView_;
    ViewMode leftViewMode_ = ViewMode::Never;
    ViewPtr rightView_;
    ViewMode rightViewMode_ = ViewMode::Never;
    ViewPtr inputAccessoryView_;
    TextFieldDelegate* delegate_ = nullptr;
    bool editing_ = false;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace ui
