#include "ScreenReader.h"

#include "ActivityIndicatorView.h"
#include "AnnotationView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "CheckBoxView.h"
#include "GestureRecognizer.h"
#include "HtmlReader.h"
#include "ImageView.h"
#include "Keyboard.h"
#include "Label.h"
#include "MapView.h"
#include "NavigationBar.h"
#include "PageControl.h"
#include "PresentationContainerView.h"
#include "ProgressHUD.h"
#include "RefreshHeaderView.h"
#include "ScrollView.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TabBar.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TextField.h"
#include "TextView.h"
#include "Toolbar.h"
#include "Unicode.h"
#include "WebView.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

namespace ui {

namespace {

using Kind = ScreenElement::Kind;

// How a detail button shows, and is named.
constexpr const char* kDetailMark = "(i)";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& separator) {
    std::string out;
    for (const auto& line : lines) {
        if (line.empty()) {
            continue;
        }
        out += (out.empty() ? "" : separator) + line;
    }
    return out;
}

std::string masked(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < Unicode::characters(text).size(); ++i) {
        out += "•";
    }
    return out;
}

std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

// Top to bottom, then left to right; positions are compared in quarter points so that sums of
// fractions that should meet do.
bool readingOrder(const ScreenElement& a, const ScreenElement& b) {
    long ay = std::lround(a.frame.y() * 4);
    long by = std::lround(b.frame.y() * 4);
    if (ay != by) {
        return ay < by;
    }
    return std::lround(a.frame.x() * 4) < std::lround(b.frame.x() * 4);
}

bool shown(const View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

Rect screenFrame(const View& view) { return view.convertRectToView(view.bounds(), nullptr); }

// The top of the bars (the tabs, a toolbar) drawn over the lower edge of `visible`, the part in sight
// of `view`, wherever `view` stands in the tree: those among the views drawn after it; without one,
// the bottom of `visible`.
double bottomAboveBars(const View& view, const Rect& visible) {
    double bottom = visible.maxY();
    std::function<void(const View&)> look = [&](const View& drawnAfter) {
        if (!shown(drawnAfter)) {
            return;
        }
        if (dynamic_cast<const TabBar*>(&drawnAfter) != nullptr || dynamic_cast<const Toolbar*>(&drawnAfter) != nullptr) {
            const Rect bar = screenFrame(drawnAfter);
            if (bar.intersects(visible) && bar.y() > visible.y() && bar.maxY() >= visible.maxY()) {
                bottom = std::min(bottom, bar.y());
            }
            return;
        }
        for (const auto& sub : drawnAfter.subviews()) {
            look(*sub);
        }
    };
    for (const View* child = &view; const View* parent = child->superview(); child = parent) {
        const auto& siblings = parent->subviews();
        auto after = std::find_if(siblings.begin(), siblings.end(), [child](const ViewPtr& s) { return s.get() == child; });
        for (after = after == siblings.end() ? after : std::next(after); after != siblings.end(); ++after) {
            look(**after);
        }
    }
    return bottom;
}

bool tappableByRecognizer(const View& view) {
    if (!view.isUserInteractionEnabled()) {
        return false;
    }
    return !view.gestureRecognizers().empty();
}

// The picture an image view shows now: its image, or while it animates its first frame.
const Image* shownImage(const ImageView& view) {
    if (view.currentImage()) {
        return view.currentImage().get();
    }
    if (view.isAnimating() && !view.animationImages().empty()) {
        return view.animationImages().front().get();
    }
    return nullptr;
}

// A picture is drawn as a short token: the role the screen gave it (its accessibility label), else
// the picture's name, else the view's identifier ("splashAd" for a picture made from downloaded
// bytes).
std::string pictureToken(const ImageView& view) {
    if (!view.accessibilityLabel().empty()) {
        return view.accessibilityLabel();
    }
    if (const Image* image = shownImage(view); image != nullptr && !image->name().empty()) {
        return image->name();
    }
    return !view.accessibilityIdentifier().empty() ? view.accessibilityIdentifier() : std::string("image");
}

// The background of a table cell: decoration behind the row's content. A cell keeps its
// backgrounds as its own subviews or one level down (in its inner view).
bool isCellBackground(const View& view) {
    const View* parent = view.superview();
    for (const View* up : std::initializer_list<const View*>{parent, parent != nullptr ? parent->superview() : nullptr}) {
        if (const auto* cell = dynamic_cast<const TableViewCell*>(up)) {
            return cell->backgroundView().get() == &view || cell->selectedBackgroundView().get() == &view;
        }
    }
    return false;
}

// What a person would not notice as a picture of its own: a line, a shadow or a thin bar (at most
// this thin) and the backgrounds of table cells.
constexpr double kLineThickness = 6;

bool isDecoration(const ImageView& view, const Rect& frame) {
    return frame.width() <= kLineThickness || frame.height() <= kLineThickness || isCellBackground(view);
}

// Pictures taller than this stand on a line of their own (a page, a banner); smaller ones (icons,
// marks) sit in the row of the texts beside them.
constexpr double kInlinePictureHeight = 50;

// The word a button shows: its title, else the name of its picture or background picture, else the
// role or identifier the screen gave it, else a mark for its kind.
std::string buttonWord(const Button& button) {
    std::string title = button.currentTitle();
    if (title.empty() && button.currentImage()) {
        title = button.currentImage()->name();
    }
    if (title.empty() && button.currentBackgroundImage()) {
        title = button.currentBackgroundImage()->name();
    }
    if (title.empty()) {
        title = !button.accessibilityLabel().empty() ? button.accessibilityLabel() : button.accessibilityIdentifier();
    }
    if (title.empty()) {
        switch (button.buttonType()) {
        case Button::Type::DetailDisclosure:
        case Button::Type::InfoLight:
        case Button::Type::InfoDark: title = kDetailMark; break;
        case Button::Type::ContactAdd: title = "+"; break;
        default: title = "button"; break;
        }
    }
    return title;
}

std::string buttonText(const Button& button) {
    const std::string title = buttonWord(button);
    if (!button.isEnabled()) {
        return "[-" + title + "-]";
    }
    return button.isSelected() ? "[*" + title + "]" : "[" + title + "]";
}

// What an editable text view is called while it is empty, as a text field by its placeholder: the
// role the screen gave it, else its identifier.
std::string textViewHint(const TextView& textView) {
    return !textView.accessibilityLabel().empty() ? textView.accessibilityLabel() : textView.accessibilityIdentifier();
}

void addName(ScreenElement& e, const std::string& name) {
    if (!name.empty() && std::find(e.names.begin(), e.names.end(), name) == e.names.end()) {
        e.names.push_back(name);
    }
}

std::string accessoryMark(TableViewCell::AccessoryType type) {
    switch (type) {
    case TableViewCell::AccessoryType::DisclosureIndicator: return " >";
    case TableViewCell::AccessoryType::Checkmark: return " ✓";
    case TableViewCell::AccessoryType::DetailDisclosureButton: return std::string(" ") + kDetailMark + " >";
    case TableViewCell::AccessoryType::DetailButton: return std::string(" ") + kDetailMark;
    case TableViewCell::AccessoryType::None: break;
    }
    return {};
}

// The parts of a row or a bar in the order a person reads them: parts side by side (an icon beside
// the two lines of text it stands for, say) left to right, such groups top to bottom.
void sortAsRead(std::vector<ScreenElement>& parts) {
    std::stable_sort(parts.begin(), parts.end(), readingOrder);
    std::vector<std::vector<ScreenElement>> lines;
    for (auto& part : parts) {
        auto beside = [&](const ScreenElement& other) { return part.isBeside(other); };
        if (lines.empty() || std::none_of(lines.back().begin(), lines.back().end(), beside)) {
            lines.emplace_back();
        }
        lines.back().push_back(std::move(part));
    }
    parts.clear();
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const ScreenElement& a, const ScreenElement& b) {
            return std::lround(a.frame.x() * 4) < std::lround(b.frame.x() * 4);
        });
        std::move(line.begin(), line.end(), std::back_inserter(parts));
    }
}

// A control across two readings of one window: its view (or bar item), kind, segment and whether
// it is a back button.
using ControlKey = std::tuple<const View*, const BarButtonItem*, Kind, int, bool>;
using Ordinals = std::map<ControlKey, int>;

ControlKey keyOf(const ScreenElement& e) { return {e.view, e.barItem, e.kind, e.index, e.backButton}; }

bool isControl(const ScreenElement& e) { return !e.token.empty(); }

// Whether `e` can name the text input beside it: a text.
bool isLabel(const ScreenElement* e) { return e != nullptr && e->kind == Kind::Text && !e->names.empty(); }

// Names `input` by `label` too; a label shows as the word of an input that shows none of its own.
void nameByLabel(ScreenElement& input, const ScreenElement& label) {
    addName(input, label.names.front());
    if (input.word.empty()) {
        input.word = label.names.front();
    }
}

// A text input is named, too, by the text printed beside it on its line (a form's "手机号码" before
// its box, or a label a cell lays out after its field): the one just before it, else the one just
// after it unless that one stands before another input, whose label it is. `elements` are the parts
// of one screen or bar, placed on lines by where they lie.
void nameInputsByTheirLabels(std::vector<ScreenElement>& elements) {
    // The element on `e`'s line nearest before it, or after it.
    const auto nearest = [&](const ScreenElement& e, bool before) -> const ScreenElement* {
        const ScreenElement* found = nullptr;
        for (const ScreenElement& other : elements) {
            if (&other == &e || other.layer != e.layer || !other.isBeside(e)) {
                continue;
            }
            if (before && other.frame.maxX() <= e.frame.minX() + 0.5 &&
                (found == nullptr || other.frame.maxX() > found->frame.maxX())) {
                found = &other;
            }
            if (!before && other.frame.minX() >= e.frame.maxX() - 0.5 &&
                (found == nullptr || other.frame.minX() < found->frame.minX())) {
                found = &other;
            }
        }
        return found;
    };
    for (ScreenElement& input : elements) {
        if (input.kind != Kind::TextInput) {
            continue;
        }
        if (const ScreenElement* label = nearest(input, true); isLabel(label)) {
            nameByLabel(input, *label);
        } else if (const ScreenElement* after = nearest(input, false); isLabel(after)) {
            const ScreenElement* next = nearest(*after, false);
            if (next == nullptr || next->kind != Kind::TextInput) {
                nameByLabel(input, *after);
            }
        }
    }
}

// The same for the parts of a row, which print on one line in the order given (sortAsRead): the
// text printed just before an input, else the one just after it unless an input follows that one.
void nameRowInputsByTheirLabels(std::vector<ScreenElement>& parts) {
    // The printed parts: a segmented control prints as a whole, not by its segments.
    std::vector<ScreenElement*> printed;
    for (ScreenElement& part : parts) {
        if (part.kind != Kind::Segment) {
            printed.push_back(&part);
        }
    }
    const auto at = [&](std::size_t i) { return i < printed.size() ? printed[i] : nullptr; };
    for (std::size_t i = 0; i < printed.size(); ++i) {
        ScreenElement& input = *printed[i];
        if (input.kind != Kind::TextInput) {
            continue;
        }
        if (const ScreenElement* before = i > 0 ? printed[i - 1] : nullptr; isLabel(before)) {
            nameByLabel(input, *before);
        } else if (isLabel(at(i + 1)) && (at(i + 2) == nullptr || at(i + 2)->kind != Kind::TextInput)) {
            nameByLabel(input, *at(i + 1));
        }
    }
}

// Numbers the controls a person can reach that print alike (the same word, or without one the
// same token), in reading order.
Ordinals numberRepeats(const std::vector<ScreenElement>& elements) {
    std::map<std::string, std::vector<const ScreenElement*>> alike;
    for (const ScreenElement& e : elements) {
        if (isControl(e) && e.layer != ScreenElement::Layer::Dimmed) {
            alike[e.word.empty() ? e.token : e.word].push_back(&e);
        }
    }
    Ordinals ordinals;
    for (const auto& [word, controls] : alike) {
        if (controls.size() < 2) {
            continue;
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            ordinals[keyOf(*controls[i])] = static_cast<int>(i) + 1;
        }
    }
    return ordinals;
}

class Walker {
public:
    explicit Walker(const Ordinals* ordinals = nullptr) : ordinals_(ordinals) {}

    std::vector<ScreenElement> out;

    void walk(View& view, const Rect& clip, bool rendered);

private:
    void walkView(View& view, const Rect& clip, bool rendered);

    const Ordinals* ordinals_;

    // Makes `e` a control that shows `word` and prints as `token`; where it is numbered, its
    // number follows the token, in the token and at the end of its lines.
    void control(ScreenElement& e, const std::string& word, const std::string& token) {
        e.word = word;
        addName(e, word);
        addName(e, token);
        e.token = token;
        if (ordinals_ == nullptr) {
            return;
        }
        if (auto found = ordinals_->find(keyOf(e)); found != ordinals_->end()) {
            e.ordinal = found->second;
            const std::string number = "#" + std::to_string(e.ordinal);
            e.token += number;
            if (!e.lines.empty()) {
                e.lines.back() += number;
            }
        }
    }

    void add(ScreenElement element, const Rect& clip) {
        if (!element.frame.intersects(clip)) {
            return;
        }
        out.push_back(std::move(element));
    }
    ScreenElement leaf(Kind kind, View& view, std::vector<std::string> lines, bool rendered) {
        ScreenElement e;
        e.kind = kind;
        e.view = &view;
        e.frame = screenFrame(view);
        e.lines = std::move(lines);
        e.rendered = rendered;
        if (!view.accessibilityLabel().empty()) {
            e.names.push_back(view.accessibilityLabel());
        }
        return e;
    }
    // Walks `view`'s subviews into a separate list (parts of a bar, a row or a header).
    std::vector<ScreenElement> collect(View& view, const Rect& clip) {
        Walker inner(ordinals_);
        for (const auto& sub : view.subviews()) {
            inner.walk(*sub, clip, false);
        }
        return std::move(inner.out);
    }
    static std::string partsText(std::vector<ScreenElement>& parts) {
        sortAsRead(parts);
        std::vector<std::string> texts;
        for (const auto& part : parts) {
            if (part.kind == Kind::Segment) {
                continue;
            }
            texts.push_back(joinLines(part.lines, " "));
        }
        return joinLines(texts, "  ");
    }
    void adopt(std::vector<ScreenElement>& parts) {
        for (auto& part : parts) {
            part.rendered = false;
            part.ownLine = false;
            out.push_back(std::move(part));
        }
    }

    void picture(ImageView& image, const Rect& clip, bool rendered);
    void pagePosition(ScrollView& scroll, const Rect& visible, bool rendered);
    void listContinues(ScrollView& scroll, const Rect& visible, bool rendered);
    void navigationBar(NavigationBar& bar, const Rect& clip, bool rendered);
    void toolbar(Toolbar& bar, const Rect& clip, bool rendered);
    void tabBar(TabBar& bar, const Rect& clip, bool rendered);
    void table(TableView& table, const Rect& clip, bool rendered);
    void web(WebView& web, const Rect& clip, bool rendered);
    void map(MapView& map, const Rect& clip, bool rendered);
};

// A view that stands over the screen and lets every touch through to the views below it (a toast
// over whatever screen shows): a pane that takes no touches, spans at least half the window and
// holds what it shows (a picture or a text, which takes no touches either, is none).
bool standsOverScreen(const View& view) {
    const Window* window = view.window();
    if (view.isUserInteractionEnabled() || view.subviews().empty() || window == nullptr || &view == window) {
        return false;
    }
    const Rect spanned = screenFrame(view).intersection(window->bounds());
    const Rect whole = window->bounds();
    return !spanned.isEmpty() && 2 * spanned.width() * spanned.height() >= whole.width() * whole.height();
}

void Walker::walk(View& view, const Rect& clip, bool rendered) {
    const std::size_t first = out.size();
    walkView(view, clip, rendered);
    if (standsOverScreen(view)) {
        for (std::size_t i = first; i < out.size(); ++i) {
            out[i].overScreen = true;
        }
    }
}

void Walker::walkView(View& view, const Rect& clip, bool rendered) {
    if (!shown(view)) {
        return;
    }
    if (auto* bar = dynamic_cast<NavigationBar*>(&view)) {
        navigationBar(*bar, clip, rendered);
        return;
    }
    if (auto* bar = dynamic_cast<Toolbar*>(&view)) {
        toolbar(*bar, clip, rendered);
        return;
    }
    if (auto* bar = dynamic_cast<TabBar*>(&view)) {
        tabBar(*bar, clip, rendered);
        return;
    }
    if (auto* tableView = dynamic_cast<TableView*>(&view)) {
        table(*tableView, clip, rendered);
        return;
    }
    if (auto* webView = dynamic_cast<WebView*>(&view)) {
        web(*webView, clip, rendered);
        return;
    }
    if (auto* mapView = dynamic_cast<MapView*>(&view)) {
        map(*mapView, clip, rendered);
        return;
    }
    if (auto* hud = dynamic_cast<ProgressHUD*>(&view)) {
        std::string text = hud->labelText();
        if (!hud->detailsLabelText().empty()) {
            text += (text.empty() ? "" : " ") + hud->detailsLabelText();
        }
        if (hud->mode() == ProgressHUD::Mode::Determinate || hud->mode() == ProgressHUD::Mode::AnnularDeterminate) {
            text += (text.empty() ? "" : " ") + std::to_string(static_cast<int>(std::lround(hud->progress() * 100))) + "%";
        }
        const std::string printed = "((" + (text.empty() ? std::string("...") : text) + "))";
        ScreenElement e = leaf(Kind::Progress, view, {printed}, rendered);
        e.enabled = hud->isCancellable();
        control(e, hud->labelText(), printed);
        e.ownLine = true;
        add(std::move(e), clip);
        return;
    }
    if (auto* header = dynamic_cast<RefreshHeaderView*>(&view)) {
        if (!header->isInSight()) {
            return;
        }
        ScreenElement e = leaf(Kind::RefreshHeader, view, {"((" + header->statusText() + "))"}, rendered);
        e.ownLine = true;
        add(std::move(e), clip);
        return;
    }
    if (auto* label = dynamic_cast<Label*>(&view)) {
        if (!label->text().empty()) {
            ScreenElement e = leaf(Kind::Text, view, splitLines(label->text()), rendered);
            e.names.push_back(label->text());
            add(std::move(e), clip);
        }
        return;
    }
    if (auto* button = dynamic_cast<Button*>(&view)) {
        ScreenElement e = leaf(Kind::Button, view, {buttonText(*button)}, rendered);
        // The word it shows names it, and so do its title and picture.
        control(e, buttonWord(*button), buttonText(*button));
        addName(e, button->currentTitle());
        if (button->currentImage()) {
            addName(e, button->currentImage()->name());
        }
        e.enabled = button->isEnabled() && button->isUserInteractionEnabled();
        add(std::move(e), clip);
        // Views a screen put inside the button (a countdown on an icon, say) show too.
        Rect frame = screenFrame(view);
        Rect childClip = view.clipsToBounds() ? clip.intersection(frame) : clip;
        for (const auto& sub : std::vector<ViewPtr>(view.subviews())) {
            if (sub.get() != &button->titleLabel() && sub.get() != &button->imageView() && !childClip.isEmpty()) {
                walk(*sub, childClip, rendered);
            }
        }
        return;
    }
    if (auto* field = dynamic_cast<TextField*>(&view)) {
        std::string shownText = field->text().empty() ? "(" + field->placeholder() + ")"
                                : field->isSecureTextEntry() ? masked(field->text())
                                                             : field->text();
        std::string text = "{" + shownText + (field->isFirstResponder() ? "|" : "") + "}";
        if (!field->isEnabled()) {
            text = "{-" + shownText + "-}";
        }
        ScreenElement e = leaf(Kind::TextInput, view, {text}, rendered);
        // It shows its text (not a secret one), else its placeholder.
        const std::string word = !field->text().empty() ? (field->isSecureTextEntry() ? std::string() : field->text())
                                                        : field->placeholder();
        control(e, word, text);
        addName(e, field->placeholder());
        e.enabled = field->isEnabled();
        add(std::move(e), clip);
        return;
    }
    if (auto* textView = dynamic_cast<TextView*>(&view)) {
        if (!textView->isEditable()) {
            if (!textView->text().empty()) {
                ScreenElement e = leaf(Kind::Text, view, splitLines(textView->text()), rendered);
                e.names.push_back(textView->text());
                add(std::move(e), clip);
            }
            return;
        }
        const std::string hint = textViewHint(*textView);
        std::vector<std::string> lines = splitLines(textView->text().empty() && !hint.empty() ? "(" + hint + ")"
                                                                                              : textView->text());
        lines.front() = "{{" + lines.front();
        lines.back() += std::string(textView->isFirstResponder() ? "|" : "") + "}}";
        ScreenElement e = leaf(Kind::TextInput, view, lines, rendered);
        // A text of several lines prints as several; its word stands for it.
        const std::string word = textView->text().empty() ? hint : textView->text();
        control(e, word, lines.size() == 1 ? lines.front() : word);
        addName(e, hint);
        add(std::move(e), clip);
        return;
    }
    if (auto* toggle = dynamic_cast<Switch*>(&view)) {
        const std::string word = toggle->isOn() ? "ON" : "OFF";
        ScreenElement e = leaf(Kind::Switch, view, {"<" + word + ">"}, rendered);
        control(e, word, "<" + word + ">");
        e.enabled = toggle->isEnabled();
        add(std::move(e), clip);
        return;
    }
    if (auto* segments = dynamic_cast<SegmentedControl*>(&view)) {
        std::vector<std::string> titles;
        Rect frame = screenFrame(view);
        int count = segments->numberOfSegments();
        for (int i = 0; i < count; ++i) {
            std::string title = segments->titleForSegmentAtIndex(i);
            if (title.empty() && segments->imageForSegmentAtIndex(i)) {
                title = segments->imageForSegmentAtIndex(i)->name();
            }
            ScreenElement part = leaf(Kind::Segment, view, {title}, false);
            part.index = i;
            control(part, title, title);
            titles.push_back(i == segments->selectedSegmentIndex() ? "[" + part.token + "]" : part.token);
            part.enabled = segments->isEnabled() && segments->isEnabledForSegmentAtIndex(i);
            part.frame = {frame.x() + frame.width() * i / std::max(count, 1), frame.y(), frame.width() / std::max(count, 1),
                          frame.height()};
            add(std::move(part), clip);
        }
        std::string line = "<";
        for (std::size_t i = 0; i < titles.size(); ++i) {
            line += (i == 0 ? "" : "|") + titles[i];
        }
        ScreenElement e = leaf(Kind::Segments, view, {line + ">"}, rendered);
        e.enabled = segments->isEnabled();
        add(std::move(e), clip);
        return;
    }
    if (auto* dots = dynamic_cast<PageControl*>(&view)) {
        if (dots->showsDots()) {
            add(leaf(Kind::PageDots, view,
                     {"(page " + std::to_string(dots->currentPage() + 1) + "/" + std::to_string(dots->numberOfPages()) + ")"},
                     rendered),
                clip);
        }
        return;
    }
    if (auto* box = dynamic_cast<CheckBoxView*>(&view)) {
        const std::string printed = std::string(box->isChecked() ? "[x] " : "[ ] ") + box->text();
        ScreenElement e = leaf(Kind::CheckBox, view, {printed}, rendered);
        control(e, box->text(), printed);
        e.enabled = box->isEnabled();
        add(std::move(e), clip);
        return;
    }
    if (auto* spinner = dynamic_cast<ActivityIndicatorView*>(&view)) {
        if (spinner->isAnimating()) {
            add(leaf(Kind::Spinner, view, {"(...)"}, rendered), clip);
        }
        return;
    }
    if (auto* image = dynamic_cast<ImageView*>(&view)) {
        picture(*image, clip, rendered);
    }
    Rect frame = screenFrame(view);
    Rect childClip = view.clipsToBounds() ? clip.intersection(frame) : clip;
    if (childClip.isEmpty()) {
        return;
    }
    for (const auto& sub : std::vector<ViewPtr>(view.subviews())) {
        walk(*sub, childClip, rendered);
    }
    if (auto* scroll = dynamic_cast<ScrollView*>(&view)) {
        pagePosition(*scroll, childClip, rendered);
        listContinues(*scroll, childClip, rendered);
    }
}

// Pages side by side that fill the screen (a guide) with nothing to count them (no page dots beside
// them) say which page shows and how to turn it, below what they show: on the phone a person knows
// to swipe such pages; in the text nothing else would tell.
void Walker::pagePosition(ScrollView& scroll, const Rect& visible, bool rendered) {
    double width = scroll.bounds().width();
    if (!scroll.isPagingEnabled() || !scroll.isScrollEnabled() || width <= 0 || scroll.contentSize().width <= width) {
        return;
    }
    Window* window = scroll.window();
    if (window == nullptr || visible != window->bounds()) {
        return;
    }
    if (View* parent = scroll.superview()) {
        for (const auto& sibling : parent->subviews()) {
            if (dynamic_cast<PageControl*>(sibling.get()) != nullptr && shown(*sibling)) {
                return;
            }
        }
    }
    int pages = static_cast<int>(std::lround(scroll.contentSize().width / width));
    int page = std::clamp(static_cast<int>(std::lround(scroll.contentOffset().x / width)) + 1, 1, std::max(pages, 1));
    std::string position = "(page " + std::to_string(page) + "/" + std::to_string(pages);
    ScreenElement e = leaf(Kind::PageDots, scroll, {position + (page < pages ? ": scroll 1 for the next)" : ": the last)")},
                           rendered);
    e.names.clear();
    e.frame = {visible.x(), visible.maxY() - 0.5, visible.width(), 0.5};
    e.ownLine = true;
    out.push_back(std::move(e));
}

// Content that scrolls up and down and goes on beyond what shows (rows below the last one in
// sight, or above the first) says so below what shows of it: on the phone a person sees a row cut
// at the edge and knows to scroll; in the text a row cut short shows only its parts in sight.
void Walker::listContinues(ScrollView& scroll, const Rect& visible, bool rendered) {
    // The least content beyond an edge that a person sees there: less is at the end.
    constexpr double kBeyond = 1.0;
    if (scroll.isPagingEnabled() || !scroll.isScrollEnabled()) {
        return;
    }
    const double offset = scroll.contentOffset().y;
    const bool above = offset - scroll.minimumContentOffset().y >= kBeyond;
    const bool below = scroll.maximumContentOffset().y - offset >= kBeyond;
    if (!above && !below) {
        return;
    }
    ScreenElement e;
    e.kind = Kind::PageDots;
    e.view = &scroll;
    e.rendered = rendered;
    e.ownLine = true;
    e.lines.push_back(above && below ? "(more above and below)" : above ? "(more above)" : "(more below)");
    // Below what shows of it: above a bar laid over its lower edge (the tabs).
    const double bottom = bottomAboveBars(scroll, visible);
    e.frame = {visible.x(), std::max(visible.y(), bottom - 0.5), visible.width(), 0.5};
    out.push_back(std::move(e));
}

// A tappable image is drawn "[img token]" like a button; a picture only to look at "(img token)".
void Walker::picture(ImageView& image, const Rect& clip, bool rendered) {
    bool tappable = tappableByRecognizer(image);
    Rect frame = screenFrame(image);
    const Image* shown = shownImage(image);
    if (!tappable && (shown == nullptr || isDecoration(image, frame))) {
        return;
    }
    std::string token = pictureToken(image);
    const std::string printed = (tappable ? "[img " : "(img ") + token + (tappable ? "]" : ")");
    ScreenElement e = leaf(tappable ? Kind::Image : Kind::Picture, image, {printed}, rendered);
    if (tappable) {
        control(e, token, printed);
    } else {
        addName(e, token);
    }
    addName(e, shown != nullptr ? shown->name() : std::string());
    if (!tappable) {
        // The part in sight: what a later picture may cover.
        e.frame = frame.intersection(clip);
        e.ownLine = frame.height() > kInlinePictureHeight;
    }
    add(std::move(e), clip);
}

void Walker::navigationBar(NavigationBar& bar, const Rect& clip, bool rendered) {
    Rect frame = screenFrame(bar);
    if (!frame.intersects(clip)) {
        return;
    }
    std::vector<std::string> left;
    std::vector<std::string> right;
    std::string title;
    std::vector<ScreenElement> items;
    auto item = [&](BarButtonItem& barItem) {
        ScreenElement e;
        e.kind = Kind::BarItem;
        e.frame = frame;
        e.rendered = false;
        e.barItem = &barItem;
        e.enabled = barItem.isEnabled();
        e.lines.push_back(barItem.isEnabled() ? "[" + barItem.displayTitle() + "]" : "[-" + barItem.displayTitle() + "-]");
        control(e, barItem.displayTitle(), e.lines.front());
        if (!barItem.accessibilityIdentifier().empty()) {
            e.names.push_back("#" + barItem.accessibilityIdentifier());
        }
        return e;
    };
    if (bar.showsBackButton()) {
        ScreenElement e;
        e.kind = Kind::BarItem;
        e.frame = frame;
        e.rendered = false;
        e.backButton = true;
        e.lines.push_back("[< " + bar.backButtonTitle() + "]");
        control(e, bar.backButtonTitle(), e.lines.front());
        left.push_back(e.lines.front());
        items.push_back(std::move(e));
    }
    if (NavigationItem* top = bar.topItem()) {
        for (const auto& barItem : top->leftBarButtonItems()) {
            if (!barItem->customView() && !barItem->isSpace()) {
                items.push_back(item(*barItem));
                left.push_back(items.back().lines.front());
            }
        }
        if (!top->titleView()) {
            title = top->title();
        }
        for (const auto& barItem : top->rightBarButtonItems()) {
            if (!barItem->customView() && !barItem->isSpace()) {
                items.push_back(item(*barItem));
                right.push_back(items.back().lines.front());
            }
        }
    }
    Rect inner = clip.intersection(frame);
    std::vector<ScreenElement> parts = collect(bar, inner.isEmpty() ? frame : inner);
    std::vector<ScreenElement> before;
    std::vector<ScreenElement> after;
    for (auto& part : parts) {
        (part.frame.midX() < frame.midX() ? before : after).push_back(part);
    }
    std::vector<std::string> line = left;
    if (std::string text = partsText(before); !text.empty()) {
        line.push_back(text);
    }
    if (!title.empty()) {
        line.push_back(title);
    }
    if (std::string text = partsText(after); !text.empty()) {
        line.push_back(text);
    }
    line.insert(line.end(), right.begin(), right.end());
    ScreenElement e;
    e.kind = Kind::NavigationBar;
    e.frame = frame;
    e.ownLine = true;
    e.rendered = rendered;
    e.view = &bar;
    e.lines.push_back("=== " + joinLines(line, " ") + " ===");
    out.push_back(std::move(e));
    adopt(items);
    adopt(parts);
}

void Walker::toolbar(Toolbar& bar, const Rect& clip, bool rendered) {
    Rect frame = screenFrame(bar);
    if (!frame.intersects(clip)) {
        return;
    }
    std::vector<std::string> line;
    std::vector<ScreenElement> items;
    std::vector<ScreenElement> parts;
    for (const auto& barItem : bar.items()) {
        if (barItem->isSpace()) {
            continue;
        }
        if (const ViewPtr& custom = barItem->customView()) {
            Walker inner(ordinals_);
            inner.walk(*custom, clip, false);
            line.push_back(partsText(inner.out));
            parts.insert(parts.end(), inner.out.begin(), inner.out.end());
            continue;
        }
        ScreenElement e;
        e.kind = Kind::BarItem;
        e.frame = frame;
        e.rendered = false;
        e.barItem = barItem.get();
        e.enabled = barItem->isEnabled();
        e.lines.push_back("[" + barItem->displayTitle() + "]");
        control(e, barItem->displayTitle(), e.lines.front());
        line.push_back(e.lines.front());
        items.push_back(std::move(e));
    }
    ScreenElement e;
    e.kind = Kind::Toolbar;
    e.frame = frame;
    e.ownLine = true;
    e.rendered = rendered;
    e.view = &bar;
    e.lines.push_back("--- " + joinLines(line, " ") + " ---");
    out.push_back(std::move(e));
    adopt(items);
    adopt(parts);
}

void Walker::tabBar(TabBar& bar, const Rect& clip, bool rendered) {
    Rect frame = screenFrame(bar);
    // A bar without items has nothing to read or tap (the tabs' bar while the splash shows).
    if (!frame.intersects(clip) || bar.items().empty()) {
        return;
    }
    std::vector<std::string> titles;
    std::vector<ScreenElement> items;
    const auto& barItems = bar.items();
    for (std::size_t i = 0; i < barItems.size(); ++i) {
        TabBarItem& item = *barItems[i];
        std::string title = item.title();
        if (!item.badgeValue().empty()) {
            title += "(" + item.badgeValue() + ")";
        }
        titles.push_back(&item == bar.selectedItem() ? "[" + title + "]" : title);
        ScreenElement e;
        e.kind = Kind::TabItem;
        e.frame = frame;
        e.rendered = false;
        e.view = &bar;
        e.index = static_cast<int>(i);
        e.enabled = item.isEnabled();
        e.names.push_back(item.title());
        e.lines.push_back(title);
        items.push_back(std::move(e));
    }
    std::string line;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        line += (i == 0 ? "" : " | ") + titles[i];
    }
    ScreenElement e;
    e.kind = Kind::TabBar;
    e.frame = frame;
    e.ownLine = true;
    e.rendered = rendered;
    e.view = &bar;
    e.lines.push_back("--- " + line + " ---");
    out.push_back(std::move(e));
    adopt(items);
}

void Walker::table(TableView& tableView, const Rect& clip, bool rendered) {
    Rect frame = screenFrame(tableView);
    Rect inner = clip.intersection(frame);
    if (inner.isEmpty()) {
        return;
    }
    auto toScreen = [&](Rect r) { return tableView.convertRectToView(r, nullptr); };
    for (const auto& sub : std::vector<ViewPtr>(tableView.subviews())) {
        if (sub == tableView.tableHeaderView() || dynamic_cast<RefreshHeaderView*>(sub.get()) != nullptr) {
            walk(*sub, inner, rendered);
        }
    }
    std::vector<TableViewCell*> cells = tableView.visibleCells();
    int sections = tableView.numberOfSections();
    std::vector<const View*> sectionViews;
    for (int s = 0; s < sections; ++s) {
        std::vector<std::pair<IndexPath, TableViewCell*>> rows;
        for (TableViewCell* cell : cells) {
            std::optional<IndexPath> indexPath = tableView.indexPathForCell(*cell);
            if (indexPath && indexPath->section == s && shown(*cell) && screenFrame(*cell).intersects(inner)) {
                rows.emplace_back(*indexPath, cell);
            }
        }
        Rect headerFrame = toScreen(tableView.rectForHeaderInSection(s));
        std::string headerText;
        std::vector<ScreenElement> headerParts;
        if (ViewPtr headerView = tableView.headerViewForSection(s); headerView && headerView->superview() != nullptr) {
            sectionViews.push_back(headerView.get());
            Walker headerWalker(ordinals_);
            headerWalker.walk(*headerView, inner, false);
            headerParts = std::move(headerWalker.out);
            headerText = partsText(headerParts);
        } else {
            headerText = tableView.headerTitleForSection(s);
        }
        bool headerVisible = headerFrame.height() > 0 ? headerFrame.intersects(inner) : !rows.empty();
        if (headerVisible && (!headerText.empty() || (sections > 1 && (!rows.empty() || headerFrame.height() > 0)))) {
            ScreenElement e;
            e.kind = Kind::TableHeader;
            e.frame = headerFrame.height() > 0 ? headerFrame : Rect{headerFrame.x(), headerFrame.y(), headerFrame.width(), 0.5};
            e.ownLine = true;
            e.rendered = rendered;
            e.table = &tableView;
            e.indexPath = {s, -1};
            std::string prefix = sections > 1 ? "-- §" + std::to_string(s) : "--";
            for (const auto& line : splitLines(headerText)) {
                e.lines.push_back(prefix + (line.empty() ? "" : " " + line) + " --");
                prefix = sections > 1 ? "-- §" + std::to_string(s) : "--";
            }
            if (e.lines.empty()) {
                e.lines.push_back(prefix + " --");
            }
            out.push_back(std::move(e));
            adopt(headerParts);
        }
        for (const auto& [indexPath, cell] : rows) {
            std::vector<ScreenElement> parts = collect(*cell, inner);
            // A row at the edge of the table whose parts all lie out of sight shows nothing of
            // itself: it is left out, as a row a person cannot read (a row without parts shows).
            if (parts.empty() && !collect(*cell, screenFrame(*cell)).empty()) {
                continue;
            }
            sortAsRead(parts);
            nameRowInputsByTheirLabels(parts);
            std::string text = partsText(parts);
            ScreenElement e;
            e.kind = Kind::TableRow;
            e.frame = screenFrame(*cell);
            e.ownLine = true;
            e.rendered = rendered;
            e.view = cell;
            e.table = &tableView;
            e.indexPath = indexPath;
            for (const auto& part : parts) {
                if (part.kind == Kind::Text) {
                    e.names.insert(e.names.end(), part.names.begin(), part.names.end());
                }
            }
            std::string prefix = (tableView.indexPathsForSelectedRows().count(indexPath) > 0 ? "> " : "  ") +
                                 std::to_string(indexPath.row) + ") " +
                                 (cell->isEditing() && tableView.canDeleteRow(indexPath) ? "⊖ " : "");
            auto accessory = cell->isEditing() ? cell->editingAccessoryType() : cell->accessoryType();
            e.lines.push_back(prefix + text + (cell->accessoryView() ? "" : accessoryMark(accessory)));
            std::vector<ScreenElement> controls;
            // The row's detail button, "(i)" in its mark, is a control of its own.
            if (!cell->accessoryView() && (accessory == TableViewCell::AccessoryType::DetailDisclosureButton ||
                                           accessory == TableViewCell::AccessoryType::DetailButton)) {
                ScreenElement detail = e;
                detail.kind = Kind::Button;
                detail.rowAccessory = true;
                detail.names = {kDetailMark};
                detail.lines = {kDetailMark};
                controls.push_back(std::move(detail));
            }
            out.push_back(std::move(e));
            for (auto& part : parts) {
                if (part.kind != Kind::Text) {
                    controls.push_back(std::move(part));
                }
            }
            adopt(controls);
        }
        Rect footerFrame = toScreen(tableView.rectForFooterInSection(s));
        std::string footerText;
        std::vector<ScreenElement> footerParts;
        if (ViewPtr footerView = tableView.footerViewForSection(s); footerView && footerView->superview() != nullptr) {
            sectionViews.push_back(footerView.get());
            Walker footerWalker(ordinals_);
            footerWalker.walk(*footerView, inner, false);
            footerParts = std::move(footerWalker.out);
            footerText = partsText(footerParts);
        } else {
            footerText = tableView.footerTitleForSection(s);
        }
        if (!footerText.empty() && footerFrame.intersects(inner)) {
            ScreenElement e;
            e.kind = Kind::TableFooter;
            e.frame = footerFrame;
            e.ownLine = true;
            e.rendered = rendered;
            e.table = &tableView;
            e.indexPath = {s, -1};
            for (const auto& line : splitLines(footerText)) {
                e.lines.push_back("   " + line);
            }
            out.push_back(std::move(e));
            adopt(footerParts);
        }
    }
    if (ViewPtr footer = tableView.tableFooterView()) {
        walk(*footer, inner, rendered);
    }
    // Views a screen put on the table itself (the picture of an empty list, say) show too; the
    // table's background is decoration.
    for (const auto& sub : std::vector<ViewPtr>(tableView.subviews())) {
        bool drawnAbove = dynamic_cast<TableViewCell*>(sub.get()) != nullptr ||
                          dynamic_cast<RefreshHeaderView*>(sub.get()) != nullptr || sub == tableView.tableHeaderView() ||
                          sub == tableView.tableFooterView() || sub == tableView.backgroundView() ||
                          std::find(sectionViews.begin(), sectionViews.end(), sub.get()) != sectionViews.end();
        if (!drawnAbove) {
            walk(*sub, inner, rendered);
        }
    }
    listContinues(tableView, inner, rendered);
}

void Walker::web(WebView& webView, const Rect& clip, bool rendered) {
    Rect frame = screenFrame(webView);
    if (!frame.intersects(clip)) {
        return;
    }
    ScreenElement e;
    e.kind = Kind::Web;
    e.frame = frame;
    e.ownLine = true;
    e.rendered = rendered;
    e.view = &webView;
    e.webView = &webView;
    // Everything shown of a page comes from its peer: printable only, and the page's text bounded.
    if (webView.isLoading()) {
        e.lines.push_back("<web loading " + HtmlReader::printable(webView.request().url()) + ">");
        out.push_back(std::move(e));
        return;
    }
    std::string title = HtmlReader::printable(webView.pageTitle());
    e.lines.push_back("<web " + HtmlReader::printable(webView.pageURL()) + (title.empty() ? "" : " \"" + title + "\"") +
                      ">");
    const HtmlReader::Text text = webView.pageText();
    for (const std::string& line : text.lines) {
        e.lines.push_back("  " + line);
    }
    if (text.cut) {
        e.lines.push_back("  …");
    }
    out.push_back(std::move(e));
    for (const auto& link : webView.links()) {
        ScreenElement l;
        l.kind = Kind::WebLink;
        l.frame = {frame.x(), frame.y() + 0.5, frame.width(), 0.5};
        l.ownLine = true;
        l.rendered = rendered;
        l.view = &webView;
        l.webView = &webView;
        l.url = link.url;
        // A link without text shows, and is found by, its address.
        const std::string& shownText = link.text.empty() ? link.url : link.text;
        l.names.push_back(shownText);
        l.lines.push_back("  -> " + HtmlReader::printable(shownText));
        out.push_back(std::move(l));
    }
}

void Walker::map(MapView& mapView, const Rect& clip, bool rendered) {
    Rect frame = screenFrame(mapView);
    Rect inner = clip.intersection(frame);
    if (inner.isEmpty()) {
        return;
    }
    const CoordinateRegion& region = mapView.region();
    ScreenElement e;
    e.kind = Kind::Map;
    e.frame = frame;
    e.ownLine = true;
    e.rendered = rendered;
    e.view = &mapView;
    e.mapView = &mapView;
    e.lines.push_back("<map " + number(region.center.latitude) + "," + number(region.center.longitude) + " span " +
                      number(region.span.latitudeDelta) + "x" + number(region.span.longitudeDelta) + ">");
    out.push_back(std::move(e));
    for (const auto& annotation : mapView.annotations()) {
        AnnotationView* view = mapView.viewForAnnotation(*annotation);
        if (view == nullptr || !shown(*view)) {
            continue;
        }
        ScreenElement pin;
        pin.kind = Kind::MapPin;
        pin.frame = {frame.x(), screenFrame(*view).y(), frame.width(), 0.5};
        pin.ownLine = true;
        pin.rendered = rendered;
        pin.view = view;
        pin.mapView = &mapView;
        pin.annotation = annotation.get();
        pin.calloutShown = view->showsCallout();
        control(pin, annotation->title(), annotation->title());
        std::string line = "  pin " + pin.token;
        if (pin.calloutShown) {
            if (!annotation->subtitle().empty()) {
                line += " / " + annotation->subtitle();
            }
            // A tap on a pin whose callout shows taps the callout's button, which its word names too.
            if (auto button = std::dynamic_pointer_cast<Button>(view->rightCalloutAccessoryView())) {
                line += " " + buttonText(*button);
                addName(pin, buttonWord(*button));
            }
        }
        pin.lines.push_back(line);
        out.push_back(std::move(pin));
    }
}

// A picture that a picture drawn after it covers whole is not seen: the launch image under the
// splash ad, a background under the page in front of it. `elements` are in drawing order.
std::vector<ScreenElement> dropCoveredPictures(std::vector<ScreenElement> elements) {
    auto covers = [](const ScreenElement& front, const ScreenElement& back) {
        const Rect& outer = front.frame;
        const Rect& inner = back.frame;
        return (front.kind == Kind::Picture || front.kind == Kind::Image) && outer.minX() <= inner.minX() &&
               outer.minY() <= inner.minY() && outer.maxX() >= inner.maxX() && outer.maxY() >= inner.maxY();
    };
    std::vector<ScreenElement> kept;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        bool covered = elements[i].kind == Kind::Picture &&
                       std::any_of(elements.begin() + static_cast<std::ptrdiff_t>(i) + 1, elements.end(),
                                   [&](const ScreenElement& e) { return covers(e, elements[i]); });
        if (!covered) {
            kept.push_back(std::move(elements[i]));
        }
    }
    return kept;
}

// Whether `e` lies in something that scrolls: a table's row, header or footer, or a view inside a
// scroll view.
bool scrolls(const ScreenElement& e) {
    if (e.table != nullptr) {
        return true;
    }
    for (const View* up = e.view != nullptr ? e.view->superview() : nullptr; up != nullptr; up = up->superview()) {
        if (dynamic_cast<const ScrollView*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// The frame that says where `e` shows: a row's for the parts of a table row (a row shows or hides
// whole), else its own.
Rect placeOf(const ScreenElement& e) {
    for (const View* up = e.view; up != nullptr; up = up->superview()) {
        if (dynamic_cast<const TableViewCell*>(up) != nullptr) {
            return screenFrame(*up);
        }
    }
    return e.frame;
}

// What scrolls under a navigation bar drawn over it is hidden by the bar (and by the status bar
// above it): a part of a scrolling view whose middle lies above the bar's lower edge, within its
// width. `elements` are in drawing order.
std::vector<ScreenElement> dropScrolledUnderBars(std::vector<ScreenElement> elements) {
    std::vector<bool> hidden(elements.size(), false);
    for (std::size_t b = 0; b < elements.size(); ++b) {
        const ScreenElement& bar = elements[b];
        if (bar.kind != Kind::NavigationBar) {
            continue;
        }
        for (std::size_t i = 0; i < b; ++i) {
            const ScreenElement& e = elements[i];
            const Rect place = placeOf(e);
            if (e.layer == bar.layer && scrolls(e) && place.midY() < bar.frame.maxY() &&
                place.maxX() > bar.frame.minX() && place.minX() < bar.frame.maxX()) {
                hidden[i] = true;
            }
        }
    }
    std::vector<ScreenElement> kept;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!hidden[i]) {
            kept.push_back(std::move(elements[i]));
        }
    }
    return kept;
}

// A view that dims the whole window for a pop-up: it covers the window in a see-through colour.
bool dimsWindow(const View& view, const Window& window) {
    const std::optional<Color>& colour = view.backgroundColor();
    if (!shown(view) || !colour || !colour->patternImage.empty() || colour->alpha <= 0 || colour->alpha >= 1) {
        return false;
    }
    Rect frame = screenFrame(view);
    Rect bounds = window.bounds();
    return frame.minX() <= bounds.minX() && frame.minY() <= bounds.minY() && frame.maxX() >= bounds.maxX() &&
           frame.maxY() >= bounds.maxY();
}

// Where a dimmed pop-up starts among the views of the top layer: the first view after the screen's
// own that dims the whole window; it and the views above it are the pop-up, the views below it the
// screen it dims. layer.size() when no pop-up shows.
std::size_t popupStart(const std::vector<View*>& layer, const Window& window) {
    for (std::size_t i = 1; i < layer.size(); ++i) {
        if (dimsWindow(*layer[i], window)) {
            return i;
        }
    }
    return layer.size();
}

// A page laid out under a navigation bar (a web view filling a screen that extends under the bars)
// is read from below the bar, after it, as a person reads it; its links follow it.
void readPagesBelowBars(std::vector<ScreenElement>& elements) {
    for (const ScreenElement& bar : elements) {
        if (bar.kind != Kind::NavigationBar) {
            continue;
        }
        for (ScreenElement& page : elements) {
            if (page.kind != Kind::Web || page.layer != bar.layer || page.frame.y() > bar.frame.y() ||
                bar.frame.y() >= page.frame.maxY()) {
                continue;
            }
            const double below = bar.frame.maxY();
            page.frame = {page.frame.x(), below, page.frame.width(), std::max(0.0, page.frame.maxY() - below)};
            for (ScreenElement& link : elements) {
                if (link.kind == Kind::WebLink && link.webView == page.webView) {
                    link.frame = {link.frame.x(), below + 0.5, link.frame.width(), link.frame.height()};
                }
            }
        }
    }
}

}  // namespace

std::vector<View*> ScreenReader::reachableLayer(Window& window) {
    std::vector<View*> layer = topLayer(window);
    if (std::size_t popup = popupStart(layer, window); popup < layer.size()) {
        layer.erase(layer.begin(), layer.begin() + static_cast<std::ptrdiff_t>(popup));
    }
    return layer;
}

View* ScreenReader::dimmingView(Window& window) {
    std::vector<View*> layer = topLayer(window);
    std::size_t popup = popupStart(layer, window);
    return popup < layer.size() ? layer[popup] : nullptr;
}

std::vector<View*> ScreenReader::topLayer(Window& window) {
    const auto& subviews = window.subviews();
    std::size_t start = 0;
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        if (dynamic_cast<PresentationContainerView*>(subviews[i].get()) != nullptr) {
            start = i;
        }
    }
    std::vector<View*> layer;
    for (std::size_t i = start; i < subviews.size(); ++i) {
        layer.push_back(subviews[i].get());
    }
    return layer;
}

namespace {

// One reading of the window, with the numbers of the controls that print alike when known.
std::vector<ScreenElement> readOnce(Window& window, const Ordinals* ordinals) {
    Walker walker(ordinals);
    if (shown(window)) {
        std::vector<View*> layer = ScreenReader::topLayer(window);
        std::size_t popup = popupStart(layer, window);
        for (std::size_t i = 0; i < layer.size(); ++i) {
            std::size_t first = walker.out.size();
            walker.walk(*layer[i], window.bounds(), true);
            if (popup < layer.size()) {
                for (std::size_t e = first; e < walker.out.size(); ++e) {
                    walker.out[e].layer = i < popup ? ScreenElement::Layer::Dimmed : ScreenElement::Layer::Popup;
                }
            }
        }
    }
    std::vector<ScreenElement> elements = dropCoveredPictures(std::move(walker.out));
    readPagesBelowBars(elements);
    elements = dropScrolledUnderBars(std::move(elements));
    // The screen first, then the pop-up over it, each in reading order, with what stands over it
    // (a toast) after the rest of it.
    std::stable_sort(elements.begin(), elements.end(), [](const ScreenElement& a, const ScreenElement& b) {
        if (a.layer != b.layer) {
            return a.layer < b.layer;
        }
        return a.overScreen != b.overScreen ? b.overScreen : readingOrder(a, b);
    });
    nameInputsByTheirLabels(elements);
    return elements;
}

}  // namespace

std::vector<ScreenElement> ScreenReader::read(Window& window) {
    window.layoutIfNeeded();
    std::vector<ScreenElement> elements = readOnce(window, nullptr);
    // Controls that print alike are read again with their numbers, which then stand in the lines
    // of the rows and bars that hold them too.
    if (Ordinals ordinals = numberRepeats(elements); !ordinals.empty()) {
        elements = readOnce(window, &ordinals);
    }
    if (Keyboard::shared().isVisible()) {
        ScreenElement keyboard;
        keyboard.kind = Kind::Keyboard;
        keyboard.frame = Keyboard::shared().frame();
        keyboard.ownLine = true;
        keyboard.lines.push_back("(keyboard)");
        elements.push_back(std::move(keyboard));
    }
    return elements;
}

}  // namespace ui
