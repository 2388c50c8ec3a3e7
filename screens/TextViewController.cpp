/*
 * Builds the text composer: a text view seeded with the last text, a label showing that text's
 * length in UTF-16 units, and a send button that passes the current text to the delegate. The text
 * view reports each edit back to this controller, which recounts. The send button is a bar item
 * from system 7 on and a custom button inside a bar item before it. Sending does not dismiss the
 * composer.
 */
#include "TextViewController.h"

#include "BarButtonItem.h"
#include "Button.h"
#include "Device.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "RectEdge.h"
#include "TextView.h"
#include "TextViewControllerDelegate.h"
#include "Unicode.h"

namespace {

const ui::Color kBarTint = ui::Color::rgb(124, 188, 68);

}  // namespace

TextViewController::TextViewController() = default;

// The text view holds this controller as its delegate and is shared through m_textView, so it may
// outlive the controller; clearing the link keeps it from calling back into a destroyed object.
TextViewController::~TextViewController() {
    if (textView_) textView_->setDelegate(nullptr);
}

void TextViewController::viewDidLoad() {
    setTitle("分享到微信");
    view()->setBackgroundColor(ui::Color::rgb(237, 240, 246));
    initTextView();
    // From system 7 on, the bar is made opaque with the green tint, and no extended edges keeps
    // the content below the bar, so the text view placed at y 10 is not covered by it.
    const bool modern = ui::Device::currentDevice().systemVersionNumber() >= 7;
    if (modern) {
        navigationItem().setRightBarButtonItem(
            std::make_shared<ui::BarButtonItem>("发送", ui::BarButtonItem::Style::Done, [this](ui::BarButtonItem&) { OnDone(); }));
        if (ui::NavigationController* navigation = navigationController()) {
            navigation->navigationBar().setTranslucent(false);
            navigation->navigationBar().setBarTintColor(kBarTint);
        }
        setEdgesForExtendedLayout(ui::RectEdge::None);
    } else {
        // Before system 7 the send button is a plain button with green title text, wrapped in a
        // bar item.
        auto send = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 25));
        send->setTitle("发送", ui::ControlState::Normal);
        send->setTitleColor(kBarTint, ui::ControlState::Normal);
        send->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { OnDone(); });
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(send));
    }
}

void TextViewController::initTextView() {
    textView_ = std::make_shared<ui::TextView>(ui::Rect(10, 10, 300, 90));
    // lastText_ is read only here, so it must be set before the view loads; setting it later does
    // not change the shown text.
    textView_->setText(lastText_);
    textView_->setFont(ui::Font::systemFontOfSize(ui::Device::currentDevice().systemVersionNumber() >= 7 ? 18 : 14));
    textView_->setTextAlignment(ui::TextAlignment::Left);
    textView_->setAutocapitalizationType(ui::TextInputTraits::AutocapitalizationType::None);
    textView_->setAutocorrectionType(ui::TextInputTraits::AutocorrectionType::No);
    textView_->setScrollEnabled(true);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setContentInset({-6, 0, -6, 0});
    textView_->setScrollIndicatorInsets({-6, 0, -6, 0});
    textView_->setAccessibilityIdentifier("text");
    textView_->setDelegate(this);
    view()->addSubview(textView_);
    // Takes focus at once so the keyboard opens with the composer.
    textView_->becomeFirstResponder();

    wordCountLabel_ = std::make_shared<ui::Label>(ui::Rect(240, 100, 64, 32));
    wordCountLabel_->setBackgroundColor(ui::Color::clearColor());
    wordCountLabel_->setTextAlignment(ui::TextAlignment::Right);
    view()->addSubview(wordCountLabel_);
    // Counts UTF-16 units, not characters: a character outside the basic plane, such as many
    // emoji, counts as 2.
    updateWordCount(static_cast<int>(ui::Unicode::utf16Length(textView_->text())));
}

void TextViewController::updateWordCount(int count) {
    wordCountLabel_->setText(std::to_string(count));
}

void TextViewController::textViewDidChange(ui::TextView& textView) {
    updateWordCount(static_cast<int>(ui::Unicode::utf16Length(textView.text())));
}

void TextViewController::OnDone() {
    // With no delegate a tap does nothing; the text is passed as typed, even when empty.
    if (delegate_) delegate_->onCompleteText(textView_->text());
}

void TextViewController::backAction() {
    if (ui::NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
