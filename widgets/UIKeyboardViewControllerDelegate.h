#pragma once

namespace ui {
class TextField;
class TextView;
}  // namespace ui

// The screen (a view controller) or view a keyboard helper serves. The helper finds the view to move
// from what the delegate is; the methods are optional and the helper itself sends none of them.
class UIKeyboardViewControllerDelegate {
public:
    virtual ~UIKeyboardViewControllerDelegate() = default;
    virtual void alttextFieldDidEndEditing(ui::TextField& textField) { (void)textField; }
    virtual void alttextViewDidEndEditing(ui::TextView& textView) { (void)textView; }
    virtual void editSigningName() {}
    virtual void altextViewDidChange(ui::TextView& textView) { (void)textView; }
};
