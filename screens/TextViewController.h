#pragma once

#include "BaseViewController.h"
#include "TextViewDelegate.h"

#include <memory>
#include <string>

namespace ui {
class Label;
class TextView;
}

class TextViewControllerDelegate;

// The WeChat text composer "分享到微信": an editable text that starts from the last text sent, the
// count of its UTF-16 units, and "发送", which hands the text to the delegate and leaves the
// composer on screen. Its back button pops it.
class TextViewController : public BaseViewController, private ui::TextViewDelegate {
public:
    TextViewController();
    ~TextViewController() override;
    std::string className() const override { return "TextViewController"; }

    // Not owned; the share screen clears it before it goes.
    TextViewControllerDelegate* m_delegate() const { return delegate_; }
    void setM_delegate(TextViewControllerDelegate* delegate) { delegate_ = delegate; }
    const std::string& m_nsLastText() const { return lastText_; }
    void setM_nsLastText(std::string text) { lastText_ = std::move(text); }

    const std::shared_ptr<ui::TextView>& m_textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& m_wordCountLabel() const { return wordCountLabel_; }

    void viewDidLoad() override;
    void backAction() override;
    void OnDone();

private:
    void initTextView();
    void updateWordCount(int count);
    void textViewDidChange(ui::TextView& textView) override;

    TextViewControllerDelegate* delegate_ = nullptr;
    std::string lastText_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> wordCountLabel_;
};
