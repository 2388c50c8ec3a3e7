#include "ComposeSheetController.h"

#include "Label.h"
#include "Screen.h"
#include "SystemTexts.h"
#include "TextField.h"
#include "TextMeasure.h"

#include <string_view>

namespace ui {

namespace {

constexpr double kMargin = 15;
constexpr double kTop = 10;
constexpr double kLineGap = 12;

// The separators of recipients as a person types them.
constexpr std::string_view kSeparators[] = {",", ";", "，", "；"};

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The separator at `at` in `text`, or an empty view.
std::string_view separatorAt(std::string_view text, std::size_t at) {
    for (std::string_view separator : kSeparators) {
        if (text.substr(at, separator.size()) == separator) return separator;
    }
    return {};
}

}  // namespace

ComposeSheetController::ComposeSheetController(std::string title, std::function<void()> onCancel,
                                               std::function<void()> onSend,
                                               std::function<void(std::vector<std::string>)> onRecipients)
    : onRecipients_(std::move(onRecipients)),
      recipientsLabel_(std::make_shared<Label>()),
      recipientsField_(std::make_shared<TextField>()) {
    setTitle(std::move(title));
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonItem::SystemItem::Cancel, [onCancel = std::move(onCancel)](BarButtonItem&) { onCancel(); }));
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        SystemTexts::kSend, BarButtonItem::Style::Done, [onSend = std::move(onSend)](BarButtonItem&) { onSend(); }));
    navigationItem().rightBarButtonItem()->setEnabled(false);
    setEdgesForExtendedLayout(RectEdge::None);
    recipientsLabel_->setFont(Font::systemFontOfSize(15));
    recipientsLabel_->setText(kRecipientsLabel);
    recipientsField_->setFont(Font::systemFontOfSize(15));
    recipientsField_->setAutocapitalizationType(TextInputTraits::AutocapitalizationType::None);
    recipientsField_->setAutocorrectionType(TextInputTraits::AutocorrectionType::No);
    recipientsField_->addTarget(ControlEvent::EditingChanged, [this](Control&) { recipientsChanged(); });
}

void ComposeSheetController::setRecipients(const std::vector<std::string>& recipients) {
    std::string text;
    for (const auto& recipient : recipients) {
        text += (text.empty() ? "" : ", ") + recipient;
    }
    recipientsField_->setText(std::move(text));
    navigationItem().rightBarButtonItem()->setEnabled(!this->recipients().empty());
}

std::vector<std::string> ComposeSheetController::recipients() const {
    const std::string& text = recipientsField_->text();
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size();) {
        const std::string_view separator = at < text.size() ? separatorAt(text, at) : std::string_view(",");
        if (separator.empty()) {
            ++at;
            continue;
        }
        if (std::string entry = trimmed(std::string_view(text).substr(start, at - start)); !entry.empty()) {
            found.push_back(std::move(entry));
        }
        at += separator.size();
        start = at;
    }
    return found;
}

void ComposeSheetController::recipientsChanged() {
    std::vector<std::string> now = recipients();
    navigationItem().rightBarButtonItem()->setEnabled(!now.empty());
    if (onRecipients_) onRecipients_(std::move(now));
}

void ComposeSheetController::setFields(std::vector<std::pair<std::string, std::string>> fields) {
    fields_ = std::move(fields);
    if (isViewLoaded()) {
        rebuild();
    }
}

void ComposeSheetController::loadView() {
    auto root = std::make_shared<View>(Screen::mainScreen().applicationFrame());
    root->setBackgroundColor(Color::whiteColor());
    setView(root);
    const double width = root->bounds().width() - 2 * kMargin;
    const Size label = TextMeasure::size(kRecipientsLabel, recipientsLabel_->font(), {width, 0});
    recipientsLabel_->setFrame({kMargin, kTop, label.width, label.height});
    root->addSubview(recipientsLabel_);
    const double fieldX = kMargin + label.width + 5;
    recipientsField_->setFrame({fieldX, kTop, root->bounds().width() - kMargin - fieldX, label.height});
    root->addSubview(recipientsField_);
    rebuild();
}

void ComposeSheetController::rebuild() {
    for (const auto& line : lines_) {
        line->removeFromSuperview();
    }
    lines_.clear();
    const ViewPtr& root = view();
    double y = recipientsField_->frame().maxY() + kLineGap;
    const double width = root->bounds().width() - 2 * kMargin;
    for (const auto& [label, text] : fields_) {
        auto line = std::make_shared<Label>();
        line->setNumberOfLines(0);
        line->setFont(Font::systemFontOfSize(15));
        line->setText(label.empty() ? text : text.empty() ? label : label + " " + text);
        Size size = TextMeasure::size(line->text(), line->font(), {width, 0});
        line->setFrame({kMargin, y, width, size.height});
        root->addSubview(line);
        lines_.push_back(line);
        y += size.height + kLineGap;
    }
}

}  // namespace ui
