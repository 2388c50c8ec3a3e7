#include "ComposeSheetController.h"

#include "Label.h"
#include "Screen.h"
#include "SystemTexts.h"
#include "TextField.h"
#include "TextMeasure.h"
#include "TextView.h"

namespace ui {

namespace {

constexpr double kMargin = 15;
constexpr double kTop = 10;
constexpr double kLineGap = 12;
// The text's box, its middle above the keyboard while the keyboard shows.
constexpr double kTextHeight = 100;
constexpr double kFontSize = 15;

}  // namespace

ComposeSheetController::ComposeSheetController(std::string title, Form form, std::function<void()> onCancel,
                                               std::function<void()> onSend)
    : untitled_(std::move(title)),
      form_(form),
      recipientsLabel_(std::make_shared<Label>()),
      subjectLabel_(std::make_shared<Label>()),
      subjectField_(std::make_shared<TextField>()),
      textView_(std::make_shared<TextView>()) {
    setTitle(untitled_);
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonItem::SystemItem::Cancel, [onCancel = std::move(onCancel)](BarButtonItem&) { onCancel(); }));
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        SystemTexts::kSend, BarButtonItem::Style::Done, [onSend = std::move(onSend)](BarButtonItem&) { onSend(); }));
    navigationItem().rightBarButtonItem()->setEnabled(false);
    setEdgesForExtendedLayout(RectEdge::None);
    recipientsLabel_->setFont(Font::systemFontOfSize(kFontSize));
    recipientsLabel_->setText(kRecipientsLabel);
    TextField& recipients = *recipientsLine_.field();
    recipients.setFont(Font::systemFontOfSize(kFontSize));
    recipients.setAutocapitalizationType(TextInputTraits::AutocapitalizationType::None);
    recipients.setAutocorrectionType(TextInputTraits::AutocorrectionType::No);
    recipientsAction_ = recipients.addTarget(ControlEvent::EditingChanged, [this](Control&) { recipientsChanged(); });
    subjectLabel_->setFont(Font::systemFontOfSize(kFontSize));
    subjectLabel_->setText(kSubjectLabel);
    subjectField_->setFont(Font::systemFontOfSize(kFontSize));
    subjectAction_ = subjectField_->addTarget(ControlEvent::EditingDidEnd, [this](Control&) { showSubjectAsTitle(); });
    textView_->setFont(Font::systemFontOfSize(kFontSize));
    textView_->setAccessibilityLabel(kTextName);
}

ComposeSheetController::~ComposeSheetController() {
    recipientsLine_.field()->removeTarget(recipientsAction_);
    subjectField_->removeTarget(subjectAction_);
}

void ComposeSheetController::setRecipients(const std::vector<std::string>& recipients) {
    recipientsLine_.set(recipients);
    recipientsChanged();
}

std::vector<std::string> ComposeSheetController::recipients() const { return recipientsLine_.recipients(); }

const std::string& ComposeSheetController::subject() const { return subjectField_->text(); }

void ComposeSheetController::setSubject(std::string subject) {
    subjectField_->setText(std::move(subject));
    showSubjectAsTitle();
}

const std::string& ComposeSheetController::text() const { return textView_->text(); }

void ComposeSheetController::setText(std::string text) { textView_->setText(std::move(text)); }

void ComposeSheetController::setLines(std::vector<Line> above, std::vector<Line> below) {
    above_ = std::move(above);
    below_ = std::move(below);
    if (isViewLoaded()) {
        layOut();
    }
}

void ComposeSheetController::recipientsChanged() {
    navigationItem().rightBarButtonItem()->setEnabled(recipientsLine_.namesAnyone());
}

void ComposeSheetController::showSubjectAsTitle() {
    setTitle(subjectField_->text().empty() ? untitled_ : subjectField_->text());
}

void ComposeSheetController::loadView() {
    auto root = std::make_shared<View>(Screen::mainScreen().applicationFrame());
    root->setBackgroundColor(Color::whiteColor());
    setView(root);
    layOut();
}

void ComposeSheetController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!appeared_) {
        appeared_ = true;
        if (recipientsLine_.namesAnyone()) {
            textView_->becomeFirstResponder();
        } else {
            recipientsLine_.field()->becomeFirstResponder();
        }
    }
}

std::shared_ptr<Label> ComposeSheetController::addLine(const std::string& text, double y, double width) {
    auto line = std::make_shared<Label>();
    line->setNumberOfLines(0);
    line->setFont(Font::systemFontOfSize(kFontSize));
    line->setText(text);
    const Size size = TextMeasure::size(text, line->font(), {width, 0});
    line->setFrame({kMargin, y, width, size.height});
    view()->addSubview(line);
    return line;
}

void ComposeSheetController::layOut() {
    for (const auto& line : lines_) {
        line->removeFromSuperview();
    }
    lines_.clear();
    const ViewPtr& root = view();
    const double width = root->bounds().width() - 2 * kMargin;
    double y = kTop;
    // The inputs stay in the view (and an input keeps the focus) while the lines around them change.
    const auto place = [&](const ViewPtr& view, Rect frame) {
        view->setFrame(frame);
        if (view->superview() != root.get()) root->addSubview(view);
    };
    // A labelled input on one line: the label, the input in the rest of the line.
    const auto placeLabelled = [&](const std::shared_ptr<Label>& label, const ViewPtr& input) {
        const Size size = TextMeasure::size(label->text(), label->font(), {width, 0});
        place(label, {kMargin, y, size.width, size.height});
        const double inputX = kMargin + size.width + 5;
        place(input, {inputX, y, root->bounds().width() - kMargin - inputX, size.height});
        y += size.height + kLineGap;
    };
    const auto placeLines = [&](const std::vector<Line>& lines) {
        for (const auto& [label, text] : lines) {
            lines_.push_back(addLine(label.empty() ? text : text.empty() ? label : label + " " + text, y, width));
            y = lines_.back()->frame().maxY() + kLineGap;
        }
    };
    placeLabelled(recipientsLabel_, recipientsLine_.field());
    placeLines(above_);
    if (form_ == Form::Mail) {
        placeLabelled(subjectLabel_, subjectField_);
    }
    place(textView_, {kMargin, y, width, kTextHeight});
    y += kTextHeight + kLineGap;
    placeLines(below_);
}

}  // namespace ui
