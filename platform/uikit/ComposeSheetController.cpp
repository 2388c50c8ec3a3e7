#include "ComposeSheetController.h"

#include "Label.h"
#include "Screen.h"
#include "SystemTexts.h"
#include "TextField.h"
#include "TextMeasure.h"

namespace ui {

namespace {

constexpr double kMargin = 15;
constexpr double kTop = 10;
constexpr double kLineGap = 12;

}  // namespace

ComposeSheetController::ComposeSheetController(std::string title, std::function<void()> onCancel,
                                               std::function<void()> onSend)
    : recipientsLabel_(std::make_shared<Label>()) {
    setTitle(std::move(title));
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonItem::SystemItem::Cancel, [onCancel = std::move(onCancel)](BarButtonItem&) { onCancel(); }));
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        SystemTexts::kSend, BarButtonItem::Style::Done, [onSend = std::move(onSend)](BarButtonItem&) { onSend(); }));
    navigationItem().rightBarButtonItem()->setEnabled(false);
    setEdgesForExtendedLayout(RectEdge::None);
    recipientsLabel_->setFont(Font::systemFontOfSize(15));
    recipientsLabel_->setText(kRecipientsLabel);
    TextField& recipients = *recipientsLine_.field();
    recipients.setFont(Font::systemFontOfSize(15));
    recipients.setAutocapitalizationType(TextInputTraits::AutocapitalizationType::None);
    recipients.setAutocorrectionType(TextInputTraits::AutocorrectionType::No);
    recipientsAction_ = recipients.addTarget(ControlEvent::EditingChanged, [this](Control&) { recipientsChanged(); });
}

ComposeSheetController::~ComposeSheetController() { recipientsLine_.field()->removeTarget(recipientsAction_); }

void ComposeSheetController::setRecipients(const std::vector<std::string>& recipients) {
    recipientsLine_.set(recipients);
    recipientsChanged();
}

std::vector<std::string> ComposeSheetController::recipients() const { return recipientsLine_.recipients(); }

void ComposeSheetController::recipientsChanged() {
    navigationItem().rightBarButtonItem()->setEnabled(recipientsLine_.namesAnyone());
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
    recipientsLine_.field()->setFrame({fieldX, kTop, root->bounds().width() - kMargin - fieldX, label.height});
    root->addSubview(recipientsLine_.field());
    rebuild();
}

void ComposeSheetController::rebuild() {
    for (const auto& line : lines_) {
        line->removeFromSuperview();
    }
    lines_.clear();
    const ViewPtr& root = view();
    double y = recipientsLine_.field()->frame().maxY() + kLineGap;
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
