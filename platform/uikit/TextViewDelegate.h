#pragma once

#include "ScrollViewDelegate.h"
#include "Unicode.h"

#include <string>

namespace ui {

class TextView;

// Decides and hears the editing of a text view (the phone's UITextViewDelegate, which also hears the
// scrolling); every method is optional.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& textView) {
        (void)textView;
        return true;
    }
    virtual bool textViewShouldEndEditing(TextView& textView) {
        (void)textView;
        return true;
    }
    virtual void textViewDidBeginEditing(TextView& textView) { (void)textView; }
    virtual void textViewDidEndEditing(TextView& textView) { (void)textView; }
    // `range` is in UTF-16 code units; the return key arrives as the replacement "\n".
    virtual bool textViewShouldChangeTextInRange(TextView& textView, TextRange range, const std::string& replacement) {
        (void)textView, (void)range, (void)replacement;
        return true;
    }
    virtual void textViewDidChange(TextView& textView) { (void)textView; }
    virtual void textViewDidChangeSelection(TextView& textView) { (void)textView; }
};

}  // namespace ui
