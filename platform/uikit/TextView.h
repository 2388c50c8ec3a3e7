#pragma once

#include "Color.h"
#include "EditableText.h"
#include "Font.h"
#include "ScrollView.h"
#include "TextAlignment.h"
#include "TextInputTraits.h"
#include "Unicode.h"

#include <string>

namespace ui {

class TextViewDelegate;
class Typing;

// Editable (or read-only) text of many lines (the phone's UITextView). As with TextField, setText()
// is quiet and the driver's calls play a person: each typed character is offered to
// textViewShouldChangeTextInRange, then textViewDidChange runs and
// "UITextViewTextDidChangeNotification" is posted. The return key types "\n".
class TextView : public ScrollView, public TextInputTraits {
public:
    static constexpr const char* kTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
    static constexpr const char* kTextDidChangeNotification = "UITextViewTextDidChangeNotification";
    static constexpr const char* kTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

    TextView();
    explicit TextView(Rect frame);
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return text_.string(); }
    void setText(std::string text) { text_.set(std::move(text)); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = std::move(font); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color) { textColor_ = std::move(color); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    bool isEditing() const { return editing_; }

    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool isTextInput() const override { return true; }

    bool insertText(const std::string& text);
    bool deleteBackward();
    bool replaceAllText(const std::string& text);
    void pressReturn();

protected:
    bool shouldBecomeFirstResponder() override;
    void didBecomeFirstResponder() override;
    bool shouldResignFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool applyChange(TextRange range, const std::string& replacement);
    Typing typing();

    EditableText text_;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    bool selectable_ = true;
    bool editing_ = false;
    TextViewDelegate* delegate_ = nullptr;
};

using TextViewPtr = std::shared_ptr<TextView>;

}  // namespace ui
