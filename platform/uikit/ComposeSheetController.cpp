#include "ComposeSheetController.h"

#include "Application.h"
#include "Label.h"
#include "Screen.h"
#include "SystemTexts.h"
#include "TextMeasure.h"

namespace ui {

ComposeSheetController::ComposeSheetController(std::string title, std::string opening, std::function<void()> onCancel,
                                               std::function<void()> onSend)
    : opening_(std::move(opening)) {
    setTitle(std::move(title));
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        BarButtonItem::SystemItem::Cancel, [onCancel = std::move(onCancel)](BarButtonItem&) { onCancel(); }));
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        SystemTexts::kSend, BarButtonItem::Style::Done, [onSend = std::move(onSend)](BarButtonItem&) { onSend(); }));
    setEdgesForExtendedLayout(RectEdge::None);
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
    rebuild();
}

void ComposeSheetController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!appeared_) {
        appeared_ = true;
        Application::sharedApplication().openedOutside(opening_);
    }
}

void ComposeSheetController::rebuild() {
    const ViewPtr& root = view();
    for (const auto& sub : std::vector<ViewPtr>(root->subviews())) {
        sub->removeFromSuperview();
    }
    double y = 10;
    const double width = root->bounds().width() - 30;
    for (const auto& [label, text] : fields_) {
        auto line = std::make_shared<Label>();
        line->setNumberOfLines(0);
        line->setFont(Font::systemFontOfSize(15));
        line->setText(label.empty() ? text : text.empty() ? label : label + " " + text);
        Size size = TextMeasure::size(line->text(), line->font(), {width, 0});
        line->setFrame({15, y, width, size.height});
        root->addSubview(line);
        y += size.height + 12;
    }
}

}  // namespace ui
