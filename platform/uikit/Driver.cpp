/*
 * Drives the app's key window as a person would, through text queries and row, tab, scroll and
 * swipe commands. An action reads the window's elements from ScreenReader and resolves the query
 * to one element: by identifier (#), by tag (@), by shown text, or by ordinal (name#N). Where the
 * path needs it, the action checks that the view is reachable and not under a pop-up. It then acts
 * through the view's own API: a control tap, a row selection, a recogniser fire or a drag. The
 * actions end with settle, which serves the run loop's due work and lays out the window, so the
 * next read sees the result. Every refusal is a DriverError naming what stood in the way.
 */
#include "Driver.h"

#include "AlertView.h"
#include "Animator.h"
#include "Application.h"
#include "BarButtonItem.h"
#include "Control.h"
#include "DriverError.h"
#include "GestureRecognizer.h"
#include "Keyboard.h"
#include "MapView.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "RefreshHeaderView.h"
#include "RoundFinder.h"
#include "ScreenEdgePanGestureRecognizer.h"
#include "ScreenReader.h"
#include "SegmentedControl.h"
#include "SystemTexts.h"
#include "TabBar.h"
#include "TabBarController.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "TapGestureRecognizer.h"
#include "TextField.h"
#include "TextRenderer.h"
#include "TextView.h"
#include "Unicode.h"
#include "WebView.h"
#include "Window.h"

#include "Clock.h"
#include "RunLoop.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace ui {

namespace {

using Kind = ScreenElement::Kind;

// The time the phone takes to draw one screen.
constexpr double kFrame = 1.0 / 60;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What the screen prints for `e`: a control's token, else its first line without the margin a
// row's line starts with ("0) 北京 >" for "  0) 北京 >"); empty when it prints nothing.
std::string printedWords(const ScreenElement& e) {
    // A control's token wins over its printed lines.
    if (!e.token.empty()) {
        return e.token;
    }
    if (e.lines.empty()) {
        return {};
    }
    const std::string& line = e.lines.front();
    // Only leading spaces are stripped. A line made only of spaces gives the empty string.
    const std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : line.substr(start);
}

std::string describeElement(const ScreenElement& e) {
    if (!e.lines.empty()) {
        return e.lines.front();
    }
    // Falls back to the view's description, and to the bare word "element" when the element has no
    // view either.
    return e.view ? e.view->description() : std::string("element");
}

bool isTappableKind(Kind kind) {
    // The listed kinds either only show things or contain other elements. Every other kind,
    // including Button, TableRow, TextInput, TabItem, BarItem and Segment, counts as tappable. act
    // still lets Text and Picture through by tapping what holds them.
    switch (kind) {
    case Kind::Text:
    case Kind::NavigationBar:
    case Kind::Toolbar:
    case Kind::TabBar:
    case Kind::TableHeader:
    case Kind::TableFooter:
    case Kind::Web:
    case Kind::Map:
    case Kind::Keyboard:
    case Kind::Spinner:
    case Kind::Picture:
    case Kind::Segments: return false;
    default: return true;
    }
}

// Positions of the views a touch reaches in drawing order (a larger number is in front).
std::map<const View*, std::size_t> drawingOrder(Window& window) {
    std::map<const View*, std::size_t> order;
    std::function<void(View&)> visit = [&](View& view) {
        // Since C++17 the right side of an assignment is evaluated first, so size() is read before
        // operator[] inserts the key. The first view gets 0. A parent is numbered before its
        // subviews, and later subviews get larger numbers.
        order[&view] = order.size();
        for (const auto& sub : view.subviews()) {
            visit(*sub);
        }
    };
    // Only the layers a touch can reach are numbered. Later layers get larger numbers, so they
    // count as in front.
    for (View* view : ScreenReader::reachableLayer(window)) {
        visit(*view);
    }
    return order;
}

bool visibleInTree(const View& view) {
    for (const View* v = &view; v != nullptr; v = v->superview()) {
        // An alpha below 0.01 counts as hidden. searchTree, collectMatches and the visits in
        // frontTable and scrollTarget use the same threshold.
        if (v->isHidden() || v->alpha() < 0.01) {
            return false;
        }
    }
    return true;
}

View* searchTree(View& root, const std::function<bool(View&)>& match) {
    // A hidden root cuts off its whole subtree. The search is depth-first, so the first match in
    // tree order is returned.
    if (root.isHidden() || root.alpha() < 0.01) {
        return nullptr;
    }
    if (match(root)) {
        return &root;
    }
    for (const auto& sub : root.subviews()) {
        if (View* found = searchTree(*sub, match)) {
            return found;
        }
    }
    return nullptr;
}

// Every shown view of the tree that matches, in tree order.
void collectMatches(View& root, const std::function<bool(View&)>& match, std::vector<View*>& found) {
    if (root.isHidden() || root.alpha() < 0.01) {
        return;
    }
    if (match(root)) {
        found.push_back(&root);
    }
    for (const auto& sub : root.subviews()) {
        collectMatches(*sub, match, found);
    }
}

// The part of `view` a person can see: its frame on the screen, cut by the window and by every
// ancestor that clips its subviews (a scroll view shows only the page it is on).
Rect visiblePart(const View& view, const Window& window) {
    // convertRectToView with nullptr gives the frame in window coordinates, which is then cut to
    // the window's bounds.
    Rect part = view.convertRectToView(view.bounds(), nullptr).intersection(window.bounds());
    // The walk up stops early once nothing is left to show.
    for (const View* up = view.superview(); up != nullptr && !part.isEmpty(); up = up->superview()) {
        if (up->clipsToBounds()) {
            part = part.intersection(up->convertRectToView(up->bounds(), nullptr));
        }
    }
    return part;
}

// An empty rectangle counts as 0, so an empty intersection adds no area.
double area(const Rect& rect) { return rect.isEmpty() ? 0 : rect.width() * rect.height(); }

// Whether a person sees `view` on the screen rather than a sliver of it at an edge (the next page of
// a paged view): at least half of it shows, or half a screen of it when it is larger than the screen.
bool inSight(const View& view, const Window& window) {
    double shown = area(visiblePart(view, window));
    // Example: on a 320×480 window, a paged view's neighbour page showing a 40-point strip has
    // shown = 40×480 and whole = 320×480. Since 2×shown < whole, it is not in sight. A fully shown
    // view has shown == whole and is in sight.
    double whole = std::min(area(view.convertRectToView(view.bounds(), nullptr)), area(window.bounds()));
    return shown > 0 && 2 * shown >= whole;
}

// A tap at `point` (in the window) to the enabled tap recognisers of `view`.
void fireTapAt(View& view, Point point) {
    // auto drops the reference, so the loop runs over a copy of the list. A recogniser's action
    // that adds or removes recognisers on the view does not disturb it.
    auto recognizers = view.gestureRecognizers();
    for (auto& recognizer : recognizers) {
        if (dynamic_cast<TapGestureRecognizer*>(recognizer.get()) != nullptr && recognizer->isEnabled()) {
            recognizer->fire(GestureRecognizer::State::Ended, point);
        }
    }
}

// The tap lands at the middle of the view's bounds, converted to window coordinates.
void fireTap(View& view) { fireTapAt(view, view.convertPointToView(view.bounds().center(), nullptr)); }

bool hasTapRecognizer(const View& view) {
    return std::any_of(view.gestureRecognizers().begin(), view.gestureRecognizers().end(), [](const auto& r) {
        return dynamic_cast<TapGestureRecognizer*>(r.get()) != nullptr && r->isEnabled();
    });
}

NavigationController* visibleNavigationController(ViewController* controller) {
    while (controller != nullptr) {
        // Follows each tab bar controller's selected child down to the first navigation
        // controller. Any other kind of controller on the way gives nullptr.
        if (auto* nav = dynamic_cast<NavigationController*>(controller)) {
            return nav;
        }
        if (auto* tabs = dynamic_cast<TabBarController*>(controller)) {
            controller = tabs->selectedViewController();
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

// Screen and Popup elements are reachable. Only the dimmed layer under a pop-up is not.
bool reachable(const ScreenElement& e) { return e.layer != ScreenElement::Layer::Dimmed; }

// Whether a tap on the view that dims the window for a pop-up does something (closes a list, say).
bool takesTapOutside(View& dimming) {
    if (!dimming.isUserInteractionEnabled()) {
        return false;
    }
    // A control's answer rests on isEnabled alone.
    if (auto* control = dynamic_cast<Control*>(&dimming)) {
        return control->isEnabled();
    }
    return dimming.handlesTouches() || hasTapRecognizer(dimming);
}

// A tap at `point` (in the window) on a view that takes it as a tap recogniser's or as a touch of
// its own.
void tapAt(View& view, Point point) {
    // A view that handles touches gets the point in its own coordinates. Any other view gets the
    // tap through its tap recognisers.
    if (view.handlesTouches()) {
        view.touchesBegan(view.convertPointFromView(point, nullptr));
    } else {
        fireTapAt(view, point);
    }
}

// Where a finger lands on the dimming view beside the pop-up's own views: a point near a corner or
// the middle of an edge of the window that reaches the dimming view itself; nothing when the
// pop-up's views cover all of them.
std::optional<Point> pointOutside(Window& window, View& dimming) {
    const Rect bounds = window.bounds();
    // The 4-point inset keeps each candidate point inside the window, so hitTest has something to
    // find.
    constexpr double kInset = 4;
    const double left = bounds.minX() + kInset;
    const double right = bounds.maxX() - kInset;
    const double top = bounds.minY() + kInset;
    const double bottom = bounds.maxY() - kInset;
    const Point candidates[] = {{left, top},    {right, top},   {left, bottom},         {right, bottom},
                                {bounds.midX(), top},           {bounds.midX(), bottom}, {left, bounds.midY()},
                                {right, bounds.midY()}};
    for (const Point& point : candidates) {
        // A point only counts if the dimming view itself takes the hit, not one of the pop-up's
        // views lying on it. Corners are tried first, then the middles of the edges.
        if (window.hitTest(point) == &dimming) {
            return point;
        }
    }
    return std::nullopt;
}

// The dimmed pop-up among `all` as a person would name it: its first text, its buttons and whether
// a tap outside it closes it; nothing while none shows.
std::optional<std::string> dimmingPopup(const std::vector<ScreenElement>& all, Window& window) {
    std::string title;
    std::string buttons;
    bool shown = false;
    for (const ScreenElement& e : all) {
        // Any element outside the Screen layer marks a pop-up as shown, even when the Popup layer
        // itself has no texts or buttons.
        shown = shown || e.layer != ScreenElement::Layer::Screen;
        if (e.layer != ScreenElement::Layer::Popup) {
            continue;
        }
        if (title.empty() && e.kind == Kind::Text && !e.names.empty()) {
            title = e.names.front();
        }
        if (e.kind == Kind::Button) {
            // A button without names is listed by its first line or its view's description.
            buttons += (buttons.empty() ? "" : ", ") + (e.names.empty() ? describeElement(e) : e.names.front());
        }
    }
    if (!shown) {
        return std::nullopt;
    }
    std::vector<std::string> ways;
    if (!buttons.empty()) {
        ways.push_back("buttons: " + buttons);
    }
    // The outside tap is mentioned only when a dimming view exists and takesTapOutside accepts it.
    if (View* dimming = ScreenReader::dimmingView(window); dimming != nullptr && takesTapOutside(*dimming)) {
        ways.push_back("\"tap outside\" closes it");
    }
    std::string named = "the pop-up" + (title.empty() ? "" : " " + quoted(title));
    for (std::size_t i = 0; i < ways.size(); ++i) {
        // Example: with both ways, i=0 adds " (buttons: OK, Cancel" and i=1 adds "; \"tap
        // outside\" closes it)", giving the pop-up "Title" (buttons: OK, Cancel; "tap outside"
        // closes it). With no ways, no parentheses are added.
        named += (i == 0 ? " (" : "; ") + ways[i] + (i + 1 == ways.size() ? ")" : "");
    }
    return named;
}

// The buttons of the dimmed pop-up, in reading order.
std::vector<ScreenElement> popupButtons(const std::vector<ScreenElement>& all) {
    std::vector<ScreenElement> buttons;
    // copy_if keeps the reader's order, so an index into this list counts buttons in reading
    // order.
    std::copy_if(all.begin(), all.end(), std::back_inserter(buttons), [](const ScreenElement& e) {
        return e.layer == ScreenElement::Layer::Popup && e.kind == Kind::Button;
    });
    return buttons;
}

// The button that `text` is printed under, as its caption: among `all`, the nearest one above it in
// the same view, across whose width the text's middle lies, with nothing between them but texts (a
// title between the button and the words below it, say).
const ScreenElement* captionedControl(const ScreenElement& text, const std::vector<ScreenElement>& all) {
    // Without a superview there are no sibling buttons to look among.
    if (text.view == nullptr || text.view->superview() == nullptr) {
        return nullptr;
    }
    const Rect& words = text.frame;
    // The column test is half-open. A text whose middle lies exactly on a button's right edge is
    // not under that button.
    const auto inColumn = [&](const Rect& r) { return words.midX() >= r.minX() && words.midX() < r.maxX(); };
    const ScreenElement* found = nullptr;
    for (const ScreenElement& e : all) {
        // The button must end at or above the text's top, with 0.5 points of slack for rounding.
        // Among such buttons the lowest one, the one with the largest maxY, is kept as the
        // nearest.
        if (reachable(e) && e.kind == Kind::Button && e.view != nullptr &&
            e.view->superview() == text.view->superview() && e.frame.maxY() <= words.minY() + 0.5 &&
            inColumn(e.frame) && (found == nullptr || e.frame.maxY() > found->frame.maxY())) {
            found = &e;
        }
    }
    if (found == nullptr) {
        return nullptr;
    }
    // Example: a button ending at y=100 and words starting at y=140. A reachable non-text element
    // in the same column whose middle is at y=120 stands between them, so no caption link is made.
    const bool between = std::any_of(all.begin(), all.end(), [&](const ScreenElement& e) {
        return &e != found && e.kind != Kind::Text && reachable(e) && inColumn(e.frame) &&
               e.frame.midY() > found->frame.maxY() && e.frame.midY() < words.minY();
    });
    return between ? nullptr : found;
}

// The view that takes a tap landing on `hit` when `hit` is background: the view itself or one
// that holds it, with a tap recogniser or handling touches itself, and nothing on the way a person
// taps for itself (a control, a text, a row).
View* backgroundTaking(View* hit) {
    for (View* v = hit; v != nullptr; v = v->superview()) {
        // Meeting a control, a text view or a row on the way up means the spot belongs to
        // something a person taps for itself, so no background takes the tap.
        if (dynamic_cast<Control*>(v) != nullptr || dynamic_cast<TextView*>(v) != nullptr ||
            dynamic_cast<TableViewCell*>(v) != nullptr) {
            return nullptr;
        }
        // The first view up the chain that takes touches, either itself or through an enabled tap
        // recogniser, is the one that gets the tap.
        if (v->isUserInteractionEnabled() && (v->handlesTouches() || hasTapRecognizer(*v))) {
            return v;
        }
    }
    return nullptr;
}

}  // namespace

Window& Driver::window() const {
    Window* window = Application::sharedApplication().keyWindow();
    if (window == nullptr) {
        // Every query and action goes through here, so each of them fails this way when the
        // application has no key window.
        throw DriverError("there is no key window");
    }
    return *window;
}

std::string Driver::screen() const { return TextRenderer::renderKeyWindow(); }

// The elements are read fresh on every call and nothing is cached. After an act, call this again
// to see the new screen.
std::vector<ScreenElement> Driver::elements() const { return ScreenReader::read(window()); }

void Driver::checkNotDimmed(const std::string& action) const {
    // Throws only when dimmingPopup finds a pop-up. The "nothing found" paths call it first, so a
    // covered screen is reported as covered rather than as empty.
    if (std::optional<std::string> popup = dimmingPopup(elements(), window())) {
        throw DriverError("cannot " + action + ": " + *popup + " covers the screen");
    }
}

void Driver::checkNoPopup(const std::string& action) const {
    // The application's own alert or action sheet blocks every action except pressing its buttons.
    // The error lists the button titles.
    if (Popup* popup = Application::sharedApplication().topPopup()) {
        std::string buttons;
        for (const auto& title : popup->buttonTitles()) {
            buttons += (buttons.empty() ? "" : ", ") + title;
        }
        // Any popup that is not an AlertView is named an action sheet.
        throw DriverError("cannot " + action + ": " + (dynamic_cast<AlertView*>(popup) ? "an alert" : "an action sheet") +
                          " is shown (buttons: " + buttons + ")");
    }
}

ScreenElement Driver::resolve(const std::string& query, std::optional<ScreenElement::Kind> preferred) const {
    if (query.empty()) {
        // Checked first, because the next steps read query[0].
        throw DriverError("no view named");
    }
    Window& w = window();
    std::vector<ScreenElement> all = elements();
    // The error is built only when it is thrown. value_or("") keeps the message well formed if no
    // dimming pop-up is found.
    auto covered = [&] { return DriverError(quoted(query) + " is covered by " + dimmingPopup(all, w).value_or("")); };
    // Prefers the reader's own element for the view, skipping Segment elements, which share their
    // control's view. Otherwise it builds a Button element from the view, so any view found by
    // identifier or tag can still be acted on.
    auto forView = [&](View& view) {
        for (const auto& e : all) {
            if (e.view == &view && e.kind != Kind::Segment) {
                return e;
            }
        }
        ScreenElement e;
        e.kind = Kind::Button;
        e.view = &view;
        e.frame = view.convertRectToView(view.bounds(), nullptr);
        e.lines.push_back(view.description());
        return e;
    };
    // "#key" matches an accessibility identifier and "@n" matches a tag.
    if (query[0] == '#' || query[0] == '@') {
        std::string key = query.substr(1);
        for (const auto& e : all) {
            // Bar items are not views, so their identifiers are checked against the reader's
            // elements before the view trees are searched. Only "#" does this.
            if (query[0] == '#' && e.barItem != nullptr && e.barItem->accessibilityIdentifier() == key) {
                if (!reachable(e)) {
                    throw covered();
                }
                return e;
            }
        }
        std::function<bool(View&)> match;
        if (query[0] == '#') {
            match = [&](View& v) { return v.accessibilityIdentifier() == key; };
        } else {
            char* end = nullptr;
            long tag = std::strtol(key.c_str(), &end, 10);
            // strtol accepts leading spaces and a sign, so "@-1" matches tag -1. An empty key is
            // rejected explicitly, because strtol on "" leaves end at the terminator.
            if (key.empty() || *end != '\0') {
                throw DriverError("a tag is a number: " + quoted(query));
            }
            match = [tag](View& v) { return v.tag() == tag; };
        }
        // An identifier repeated on every page of a paged view names the one on the page in sight.
        std::vector<View*> found;
        // The reachable layers are searched first. The top layer is searched only to tell a
        // covered view from an absent one.
        for (View* layer : ScreenReader::reachableLayer(w)) {
            collectMatches(*layer, match, found);
        }
        if (found.empty()) {
            for (View* layer : ScreenReader::topLayer(w)) {
                collectMatches(*layer, match, found);
            }
            if (!found.empty()) {
                throw covered();
            }
            throw DriverError("no view " + quoted(query) + " on screen");
        }
        // The first match with any visible part wins. If none shows, the first in tree order is
        // used.
        auto seen = std::find_if(found.begin(), found.end(), [&](View* v) { return !visiblePart(*v, w).isEmpty(); });
        return forView(seen != found.end() ? **seen : *found.front());
    }
    auto named = [](const ScreenElement& e, const std::string& name) {
        return std::find(e.names.begin(), e.names.end(), name) != e.names.end();
    };
    // Among the views that carry the text: one of the kind asked for, then a tappable one, then the
    // control whose word it is, then the first in reading order.
    auto rank = [&](const ScreenElement& e) {
        // Weights 4, 2 and 1 make the asked-for kind outrank being tappable and being the
        // control's word combined (4 > 3). Example: a Text "Save" scores 0 and a Button whose word
        // is "Save" scores 3, so the button wins. Because the test is strict >, the earlier
        // element in reading order keeps a tie.
        return (preferred && e.kind == *preferred ? 4 : 0) + (isTappableKind(e.kind) ? 2 : 0) + (e.word == query ? 1 : 0);
    };
    const ScreenElement* exact = nullptr;
    for (const auto& e : all) {
        if (reachable(e) && named(e, query) && (exact == nullptr || rank(e) > rank(*exact))) {
            exact = &e;
        }
    }
    // An exact name match is tried before the "#N" form, so a view literally named "Edit#2" beats
    // the second "Edit".
    if (exact != nullptr) {
        return *exact;
    }
    // "[编辑]#2" or "编辑#2": the second of the controls that print alike.
    if (auto mark = query.rfind('#'); mark != std::string::npos && mark > 0 && mark + 1 < query.size()) {
        std::string base = query.substr(0, mark);
        // For a base made only of spaces, find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // the base is cleared.
        base.erase(base.find_last_not_of(' ') + 1);
        const std::string digits = query.substr(mark + 1);
        // Fewer than six digits keeps stoi inside int range.
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) && digits.size() < 6) {
            const int ordinal = std::stoi(digits);
            for (const auto& e : all) {
                // An unreachable element with that ordinal is reported as covered rather than
                // skipped.
                if (e.ordinal == ordinal && named(e, base)) {
                    if (!reachable(e)) {
                        throw covered();
                    }
                    return e;
                }
            }
        }
    }
    auto showsPart = [&](const ScreenElement& e) {
        return std::any_of(e.names.begin(), e.names.end(),
                           [&](const std::string& name) { return name.find(query) != std::string::npos; });
    };
    std::vector<const ScreenElement*> partial;
    for (const auto& e : all) {
        if (reachable(e) && showsPart(e)) {
            partial.push_back(&e);
        }
    }
    // A single reachable partial match wins, even when it is not tappable.
    if (partial.size() == 1) {
        return *partial.front();
    }
    // With several partial matches, a single one of the asked-for kind is taken.
    if (preferred) {
        std::vector<const ScreenElement*> wanted;
        std::copy_if(partial.begin(), partial.end(), std::back_inserter(wanted),
                     [&](const ScreenElement* e) { return e->kind == *preferred; });
        if (wanted.size() == 1) {
            return *wanted.front();
        }
    }
    if (partial.empty()) {
        // Partial matches were taken only among reachable elements, so a match found anywhere else
        // means a pop-up covers it.
        if (std::any_of(all.begin(), all.end(), showsPart)) {
            throw covered();
        }
        throw DriverError("no view shows " + quoted(query));
    }
    std::vector<const ScreenElement*> tappable;
    std::copy_if(partial.begin(), partial.end(), std::back_inserter(tappable),
                 [](const ScreenElement* e) { return isTappableKind(e->kind); });
    // If the kind does not settle it, a single tappable match does. Otherwise every partial match
    // is listed.
    if (tappable.size() == 1) {
        return *tappable.front();
    }
    std::string names;
    for (const ScreenElement* e : partial) {
        names += (names.empty() ? "" : ", ") + describeElement(*e);
    }
    throw DriverError("several views show " + quoted(query) + ": " + names);
}

View* Driver::find(const std::string& query) const {
    try {
        ScreenElement e = resolve(query);
        return e.view;
    } catch (const DriverError&) {
        return nullptr;
    }
}

View& Driver::get(const std::string& query) const {
    ScreenElement e = resolve(query);
    if (e.view == nullptr) {
        throw DriverError(quoted(query) + " is not a view");
    }
    return *e.view;
}

// Goes through find, so an ambiguous or covered query also reads as absent.
bool Driver::exists(const std::string& query) const { return find(query) != nullptr; }

void Driver::checkReachable(View& view, const std::string& name) const {
    // The checks run from cheapest to costliest: hidden, any ancestor refusing touches, off the
    // window, under the keyboard, and then the hit test.
    if (!visibleInTree(view)) {
        throw DriverError(quoted(name) + " is hidden");
    }
    for (const View* v = &view; v != nullptr; v = v->superview()) {
        if (!v->isUserInteractionEnabled()) {
            throw DriverError(quoted(name) + " does not take touches");
        }
    }
    Window& w = window();
    Rect frame = view.convertRectToView(view.bounds(), nullptr).intersection(w.bounds());
    if (frame.isEmpty()) {
        throw DriverError(quoted(name) + " is off the screen");
    }
    // Only the middle of the visible frame is tested against the keyboard.
    if (Keyboard::shared().isVisible() && Keyboard::shared().frame().contains(frame.center())) {
        throw DriverError(quoted(name) + " is under the keyboard (press return first)");
    }
    auto reaches = [&](const View* hit) {
        // A hit on the view, on a subview of it, or on an ancestor of it counts as reaching the
        // view. So does nothing at all at that point.
        return hit == nullptr || hit == &view || hit->isDescendantOfView(view) || view.isDescendantOfView(*hit);
    };
    View* hit = w.hitTest(frame.center());
    if (reaches(hit)) {
        return;
    }
    // A person taps the part of a partly covered view that lies outside the cover: the middle of
    // the free band above, below, left or right of it.
    Rect cover = hit->convertRectToView(hit->bounds(), nullptr).intersection(frame);
    const Rect bands[] = {
        {frame.minX(), frame.minY(), frame.width(), cover.minY() - frame.minY()},
        {frame.minX(), cover.maxY(), frame.width(), frame.maxY() - cover.maxY()},
        {frame.minX(), frame.minY(), cover.minX() - frame.minX(), frame.height()},
        {cover.maxX(), frame.minY(), frame.maxX() - cover.maxX(), frame.height()},
    };
    for (const Rect& band : bands) {
        if (!band.isEmpty() && reaches(w.hitTest(band.center()))) {
            return;
        }
    }
    // The cover is named by its printed words where the reader shows any.
    throw DriverError(quoted(name) + " is covered by " + printedName(*hit));
}

void Driver::tap(const std::string& query) {
    // While the application shows a popup, a query that equals one of its button titles presses
    // that button. Any other query is refused through checkNoPopup.
    if (Popup* popup = Application::sharedApplication().topPopup()) {
        const auto& titles = popup->buttonTitles();
        if (std::find(titles.begin(), titles.end(), query) != titles.end()) {
            pressAlertButton(query);
            return;
        }
        checkNoPopup("tap " + quoted(query));
    }
    ScreenElement element = resolve(query);
    act(element, query);
    settle();
}

void Driver::tapView(View& view) {
    checkNoPopup("tap " + view.description());
    ScreenElement element;
    bool found = false;
    // Takes the reader's own element for the view when there is one, so the view's kind-specific
    // handling in act applies.
    for (const auto& e : elements()) {
        if (e.view == &view && e.kind != Kind::Segment) {
            element = e;
            found = true;
            break;
        }
    }
    if (!found) {
        element.kind = Kind::Button;
        element.view = &view;
        element.frame = view.convertRectToView(view.bounds(), nullptr);
    }
    // Errors name the view by its token when the reader gave one, and otherwise by its
    // description.
    act(element, found && !element.token.empty() ? element.token : view.description());
    settle();
}

void Driver::act(const ScreenElement& e, const std::string& name) {
    // Checked before anything else, so a disabled element is refused whatever its kind.
    if (!e.enabled) {
        throw DriverError(quoted(name) + " is disabled");
    }
    // The element of a row's detail button taps the accessory, not the row.
    if (e.rowAccessory) {
        checkReachable(*e.view, name);
        e.table->tapAccessoryButton(e.indexPath);
        return;
    }
    switch (e.kind) {
    case Kind::BarItem: {
        if (e.backButton) {
            // A back button goes through goBack, so it follows the same rules as pressing back.
            goBack();
            return;
        }
        e.barItem->performAction();
        return;
    }
    case Kind::TabItem: {
        auto* bar = static_cast<TabBar*>(e.view);
        // A tab bar run by a TabBarController lets the controller select the tab. A free-standing
        // bar has its item selected and its delegate told. An index outside the bar's items does
        // nothing.
        if (auto* tabs = dynamic_cast<TabBarController*>(bar->delegate())) {
            tabs->selectTabByUser(e.index);
        } else if (e.index >= 0 && e.index < static_cast<int>(bar->items().size())) {
            TabBarItem& item = *bar->items()[static_cast<std::size_t>(e.index)];
            bar->setSelectedItem(&item);
            if (bar->delegate()) {
                bar->delegate()->tabBarDidSelectItem(*bar, item);
            }
        }
        return;
    }
    case Kind::TableRow: {
        checkReachable(*e.view, name);
        e.table->selectRowByUser(e.indexPath);
        return;
    }
    case Kind::Segment: {
        checkReachable(*e.view, name);
        static_cast<SegmentedControl*>(e.view)->tapSegment(e.index);
        return;
    }
    case Kind::WebLink: e.webView->clickLink(e.url); return;
    case Kind::MapPin:
        // With its callout shown, a pin's tap lands on the callout's accessory rather than on the
        // pin.
        if (e.calloutShown) {
            e.mapView->tapCalloutAccessory(*e.annotation, true);
        } else {
            e.mapView->tapAnnotation(*e.annotation);
        }
        return;
    case Kind::Progress:
        static_cast<ProgressHUD*>(e.view)->performTap();
        return;
    case Kind::TextInput:
        // A tap into a text view gives it the focus (a text field is a control that takes it).
        if (auto* textView = dynamic_cast<TextView*>(e.view)) {
            checkReachable(*textView, name);
            // isFirstResponder is asked first, so a text view that already has the focus is not
            // asked to take it again.
            if (!textView->isFirstResponder() && !textView->becomeFirstResponder()) {
                throw DriverError(quoted(name) + " did not take the focus");
            }
            return;
        }
        // Text fields are controls, so they go on to the ancestor walk below.
        break;
    default: break;
    }
    if (e.view == nullptr || !isTappableKind(e.kind)) {
        // A view-less element of any kind cannot be tapped. A view of a non-tappable kind goes on
        // only as Text or Picture, and taps what holds it.
        if ((e.kind != Kind::Text && e.kind != Kind::Picture) || e.view == nullptr) {
            throw DriverError(quoted(name) + " cannot be tapped");
        }
    }
    // A view itself, or what holds it: a control, a view with a tap recogniser, a table row (a text
    // or a picture taps what holds it).
    for (View* v = e.view; v != nullptr; v = v->superview()) {
        // The nearest of a control, a view with a tap recogniser, or a row wins. A disabled
        // control on the way ends the walk with an error instead of reaching something behind it.
        if (auto* control = dynamic_cast<Control*>(v)) {
            if (!control->isEnabled()) {
                throw DriverError(quoted(name) + " is disabled");
            }
            checkReachable(*control, name);
            control->performTap();
            return;
        }
        // A tap recogniser counts only on a view that takes touches.
        if (v->isUserInteractionEnabled() && hasTapRecognizer(*v)) {
            checkReachable(*v, name);
            fireTap(*v);
            return;
        }
        if (auto* cell = dynamic_cast<TableViewCell*>(v)) {
            // Looks for the nearest enclosing table that knows the cell. A table that gives no
            // index path for it is passed over for the next one up.
            for (View* t = cell->superview(); t != nullptr; t = t->superview()) {
                if (auto* table = dynamic_cast<TableView*>(t)) {
                    if (std::optional<IndexPath> indexPath = table->indexPathForCell(*cell)) {
                        checkReachable(*cell, name);
                        table->selectRowByUser(*indexPath);
                        return;
                    }
                }
            }
        }
    }
    // Words printed under a button that take no tap of their own reach the button.
    if (e.kind == Kind::Text) {
        // The tap goes on to the captioning button under the same name, so errors about that
        // button quote what was asked for.
        const std::vector<ScreenElement> all = elements();
        if (const ScreenElement* control = captionedControl(e, all)) {
            act(*control, name);
            return;
        }
    }
    throw DriverError(quoted(name) + " cannot be tapped");
}

void Driver::stopWhen(std::function<bool()> stop) { stop_ = std::move(stop); }

// An empty predicate means never stop.
bool Driver::stopping() const { return stop_ && stop_(); }

void Driver::typeInPieces(const std::string& text, const View* focused,
                          const std::function<void(const std::string&)>& first,
                          const std::function<void(const std::string&)>& next) {
    // The text is split into the characters Unicode::characters returns, not into bytes. A
    // multi-byte character is never cut between pieces.
    const std::vector<std::string> characters = Unicode::characters(text);
    if (characters.empty()) {
        // Text that yields no characters still makes one call to `first`. Given an empty text,
        // typeInto's replaceAllText clears the input.
        first(text);
        return;
    }
    // Example: were kTypingPiece 4, "abcdefghij" would go as "abcd" to `first`, then "efgh" and
    // "ij" to `next`.
    for (std::size_t start = 0; start < characters.size(); start += kTypingPiece) {
        if (start > 0) {
            // What came due meanwhile is served, as the phone's loop serves it between a person's
            // keys: the stop may hang on it (a quit typed on the shell's input).
            settle();
            // A stop, or an input that lost the focus meanwhile, ends the typing quietly, and the
            // rest of the text is dropped.
            if (stopping()) return;
            if (focused != nullptr && !focused->isFirstResponder()) return;
        }
        std::string piece;
        const std::size_t end = std::min(characters.size(), start + kTypingPiece);
        for (std::size_t i = start; i < end; ++i) piece += characters[i];
        (start == 0 ? first : next)(piece);
    }
}

void Driver::type(const std::string& text) {
    if (Popup* popup = Application::sharedApplication().topPopup()) {
        auto* alert = dynamic_cast<AlertView*>(popup);
        // An alert with a text field takes the typing into its first field. Any other popup
        // refuses it.
        if (alert != nullptr && alert->textFieldAtIndex(0)) {
            const std::shared_ptr<TextField> input = alert->textFieldAtIndex(0);
            // type() appends with insertText even for the first piece, unlike typeInto, which
            // replaces the text already there.
            const auto insert = [&input](const std::string& piece) { input->insertText(piece); };
            typeInPieces(text, nullptr, insert, insert);
            settle();
            return;
        }
        checkNoPopup("type");
    }
    // The input is held for the whole text: what a piece sets off (a delegate popping the screen,
    // say) may drop it from its screen before the next piece.
    View* focused = window().firstResponder();
    // shared() yields an owning pointer, which keeps the responder alive even if the first piece
    // removes it from the screen.
    const std::shared_ptr<View> responder = focused != nullptr ? focused->shared() : nullptr;
    if (const auto field = std::dynamic_pointer_cast<TextField>(responder)) {
        const auto insert = [&field](const std::string& piece) { field->insertText(piece); };
        typeInPieces(text, field.get(), insert, insert);
    } else if (const auto textView = std::dynamic_pointer_cast<TextView>(responder)) {
        const auto insert = [&textView](const std::string& piece) { textView->insertText(piece); };
        typeInPieces(text, textView.get(), insert, insert);
    } else {
        throw DriverError("no text input has the focus");
    }
    settle();
}

void Driver::typeInto(const std::string& field, const std::string& text) {
    if (Popup* popup = Application::sharedApplication().topPopup()) {
        if (auto* alert = dynamic_cast<AlertView*>(popup)) {
            // Fields are tried by index until textFieldAtIndex gives an empty pointer.
            for (int i = 0; alert->textFieldAtIndex(i); ++i) {
                auto input = alert->textFieldAtIndex(i);
                // An alert field is named by its placeholder or by its index written as a number,
                // "0", "1" and so on.
                if (input->placeholder() == field || std::to_string(i) == field) {
                    typeInPieces(
                        text, nullptr, [&input](const std::string& piece) { input->replaceAllText(piece); },
                        [&input](const std::string& piece) { input->insertText(piece); });
                    settle();
                    return;
                }
            }
        }
        checkNoPopup("type into " + quoted(field));
    }
    // Passing TextInput as the preferred kind lets a label and a field that show the same words
    // resolve to the field.
    ScreenElement e = resolve(field, Kind::TextInput);
    if (e.kind != Kind::TextInput) {
        throw DriverError(quoted(field) + " is not a text input");
    }
    if (!e.enabled) {
        throw DriverError(quoted(field) + " is disabled");
    }
    checkReachable(*e.view, field);
    // Held for the whole text, as in type().
    const std::shared_ptr<View> view = e.view->shared();
    if (const auto input = std::dynamic_pointer_cast<TextField>(view)) {
        if (!input->isFirstResponder()) {
            // A field that does not have the focus is tapped as a person would. Whether it took
            // the focus is checked after the tap.
            input->performTap();
        }
        if (!input->isFirstResponder()) {
            throw DriverError(quoted(field) + " did not take the focus");
        }
        typeInPieces(
            text, input.get(), [&input](const std::string& piece) { input->replaceAllText(piece); },
            [&input](const std::string& piece) { input->insertText(piece); });
    } else if (const auto textView = std::dynamic_pointer_cast<TextView>(view)) {
        if (!textView->isFirstResponder() && !textView->becomeFirstResponder()) {
            throw DriverError(quoted(field) + " did not take the focus");
        }
        typeInPieces(
            text, textView.get(), [&textView](const std::string& piece) { textView->replaceAllText(piece); },
            [&textView](const std::string& piece) { textView->insertText(piece); });
    }
    settle();
}

void Driver::pressReturn() {
    checkNoPopup("press return");
    View* responder = window().firstResponder();
    // Only a focused text field or text view has a return key to press.
    if (auto* field = dynamic_cast<TextField*>(responder)) {
        field->pressReturn();
    } else if (auto* textView = dynamic_cast<TextView*>(responder)) {
        textView->pressReturn();
    } else {
        throw DriverError("no text input has the focus");
    }
    settle();
}

TableView& Driver::frontTable(const std::string& action) const {
    Window& w = window();
    // Drawing positions decide which of several tables in sight is in front.
    std::map<const View*, std::size_t> order = drawingOrder(w);
    TableView* front = nullptr;
    // Without a table in sight, the one that shows most (a table larger than the screen, say).
    TableView* largest = nullptr;
    std::function<void(View&)> visit = [&](View& view) {
        if (view.isHidden() || view.alpha() < 0.01) {
            return;
        }
        if (auto* table = dynamic_cast<TableView*>(&view)) {
            // Among tables in sight, the one with the larger drawing position, the one drawn
            // later, wins.
            if (inSight(*table, w) && (front == nullptr || order[table] > order[front])) {
                front = table;
            }
            double shown = area(visiblePart(*table, w));
            // Kept as the fallback: the table with the largest visible area, even if it is not in
            // sight by inSight's half-shown rule.
            if (shown > 0 && (largest == nullptr || shown > area(visiblePart(*largest, w)))) {
                largest = table;
            }
        }
        for (const auto& sub : view.subviews()) {
            visit(*sub);
        }
    };
    for (View* layer : ScreenReader::reachableLayer(w)) {
        visit(*layer);
    }
    if (front == nullptr) {
        front = largest;
    }
    if (front == nullptr) {
        // Called before the "no table" error, so a pop-up covering the table is named as the
        // reason.
        checkNotDimmed(action);
        throw DriverError("no table on screen");
    }
    return *front;
}

TableView& Driver::rowInSight(int row, int section, const std::string& action) {
    checkNoPopup(action);
    TableView& table = frontTable(action);
    IndexPath indexPath{section, row};
    // The section is checked first, so its error can give the table's section count.
    if (section < 0 || section >= table.numberOfSections()) {
        throw DriverError("the table has no section " + std::to_string(section) + " (it has " +
                          std::to_string(table.numberOfSections()) + ")");
    }
    if (!table.isValid(indexPath)) {
        throw DriverError("section " + std::to_string(section) + " has no row " + std::to_string(row) + " (it has " +
                          std::to_string(table.numberOfRowsInSection(section)) + ")");
    }
    // A row without a cell is scrolled to, without animation, so that it has one before the
    // reachability check.
    if (table.cellForRowAtIndexPath(indexPath) == nullptr) {
        table.scrollToRowAtIndexPath(indexPath, TableView::ScrollPosition::None, false);
    }
    if (TableViewCell* cell = table.cellForRowAtIndexPath(indexPath)) {
        // Errors name the row by its printed words.
        checkReachable(*cell, rowName(*cell, row));
    }
    return table;
}

void Driver::selectRow(int row, int section) {
    TableView& table = rowInSight(row, section, "select a row");
    table.selectRowByUser({section, row});
    settle();
}

void Driver::tapRowDetail(int row, int section) {
    TableView& table = rowInSight(row, section, "tap the detail button of a row");
    TableViewCell* cell = table.cellForRowAtIndexPath({section, row});
    // A row in editing shows its editing accessory, so that is the one checked for a detail
    // button.
    auto accessory = cell == nullptr            ? TableViewCell::AccessoryType::None
                     : cell->isEditing()        ? cell->editingAccessoryType()
                                                : cell->accessoryType();
    // A custom accessory view takes the place of the standard button, so such a row is refused as
    // well.
    if (cell == nullptr || cell->accessoryView() ||
        (accessory != TableViewCell::AccessoryType::DetailDisclosureButton &&
         accessory != TableViewCell::AccessoryType::DetailButton)) {
        throw DriverError("row " + std::to_string(row) + " of section " + std::to_string(section) +
                          " has no detail button");
    }
    table.tapAccessoryButton({section, row});
    settle();
}

std::string Driver::deleteRow(int row, int section) {
    checkNoPopup("delete a row");
    TableView& table = frontTable("delete a row");
    IndexPath indexPath{section, row};
    if (!table.isValid(indexPath)) {
        throw DriverError("section " + std::to_string(section) + " has no row " + std::to_string(row));
    }
    if (table.cellForRowAtIndexPath(indexPath) == nullptr) {
        table.scrollToRowAtIndexPath(indexPath, TableView::ScrollPosition::None, false);
    }
    if (TableViewCell* cell = table.cellForRowAtIndexPath(indexPath)) {
        checkReachable(*cell, rowName(*cell, row));
    }
    // An empty result means the table would not delete the row. Otherwise it carries the title the
    // deletion returns to the caller.
    std::optional<std::string> title = table.deleteRowByUser(indexPath);
    if (!title) {
        throw DriverError("row " + std::to_string(row) + " of section " + std::to_string(section) + " cannot be deleted");
    }
    settle();
    return *title;
}

void Driver::pressAlertButton(const std::string& title) {
    Popup* popup = Application::sharedApplication().topPopup();
    // Without an application popup, the press goes to a dimmed pop-up drawn by the screen itself.
    if (popup == nullptr) {
        pressPopupButton(title);
        return;
    }
    const auto& titles = popup->buttonTitles();
    auto at = std::find(titles.begin(), titles.end(), title);
    // Titles are matched before numbers, so a button titled "1" is pressed by its title, not as
    // index 1.
    if (at != titles.end()) {
        pressAlertButton(static_cast<int>(at - titles.begin()));
        return;
    }
    char* end = nullptr;
    long index = std::strtol(title.c_str(), &end, 10);
    if (!title.empty() && *end == '\0') {
        pressAlertButton(static_cast<int>(index));
        return;
    }
    std::string buttons;
    for (const auto& t : titles) {
        buttons += (buttons.empty() ? "" : ", ") + t;
    }
    throw DriverError("no button " + quoted(title) + " (buttons: " + buttons + ")");
}

void Driver::pressPopupButton(const std::string& title) {
    std::vector<ScreenElement> all = elements();
    std::optional<std::string> popup = dimmingPopup(all, window());
    if (!popup) {
        throw DriverError("no alert, action sheet or pop-up is shown");
    }
    std::vector<ScreenElement> buttons = popupButtons(all);
    for (const ScreenElement& button : buttons) {
        // Names are matched before indices. The index below counts the pop-up's buttons in reading
        // order.
        if (std::find(button.names.begin(), button.names.end(), title) != button.names.end()) {
            act(button, title);
            settle();
            return;
        }
    }
    char* end = nullptr;
    long index = std::strtol(title.c_str(), &end, 10);
    // Out-of-range indices fall through to the "no button" error.
    if (!title.empty() && *end == '\0' && index >= 0 && index < static_cast<long>(buttons.size())) {
        const ScreenElement& button = buttons[static_cast<std::size_t>(index)];
        act(button, describeElement(button));
        settle();
        return;
    }
    throw DriverError("no button " + quoted(title) + " on " + *popup);
}

void Driver::pressAlertButton(int index) {
    Popup* popup = Application::sharedApplication().topPopup();
    if (popup == nullptr) {
        pressPopupButton(std::to_string(index));
        return;
    }
    if (index < 0 || index >= popup->numberOfButtons()) {
        throw DriverError("no button " + std::to_string(index) + " (there are " + std::to_string(popup->numberOfButtons()) + ")");
    }
    if (!popup->isButtonEnabled(index)) {
        throw DriverError(quoted(popup->buttonTitleAtIndex(index)) + " is disabled");
    }
    // Holds the popup alive through pressButton, which may dismiss it, until settle has run.
    auto keep = popup->shared_from_this();
    popup->pressButton(index);
    settle();
}

void Driver::goBack() {
    checkNoPopup("go back");
    std::vector<ScreenElement> all = elements();
    // A dimmed pop-up skips the bar's back handling and goes straight to looking for a Back button
    // among the elements.
    bool dimmed = dimmingPopup(all, window()).has_value();
    NavigationController* nav = visibleNavigationController(window().topViewController());
    if (!dimmed && nav != nullptr && !nav->isNavigationBarHidden()) {
        NavigationBar& bar = nav->navigationBar();
        NavigationItem* item = bar.topItem();
        // A left item counts as back only when the bar does not show its own back button.
        if (item != nullptr && item->leftBarButtonItem() && !bar.showsBackButton()) {
            BarButtonItem& left = *item->leftBarButtonItem();
            if (const ViewPtr& custom = left.customView()) {
                // The first control in the custom view's tree, in tree order, is tapped. tapView
                // settles, so this path returns without another settle.
                View* control = searchTree(*custom, [](View& v) { return dynamic_cast<Control*>(&v) != nullptr; });
                if (control == nullptr) {
                    throw DriverError("the back item of " + quoted(item->title()) + " cannot be tapped");
                }
                tapView(*control);
                return;
            }
            if (!left.isEnabled()) {
                throw DriverError(quoted(left.displayTitle()) + " is disabled");
            }
            left.performAction();
            settle();
            return;
        }
        if (bar.showsBackButton()) {
            // The pop is animated, and settle serves what the animation schedules at once.
            nav->popViewControllerAnimated(true);
            settle();
            return;
        }
    }
    // Without a back button on a bar, the screen's own one (a page that hides the bar).
    for (const ScreenElement& e : all) {
        if (reachable(e) && e.kind == Kind::Button &&
            std::find(e.names.begin(), e.names.end(), SystemTexts::kBack) != e.names.end()) {
            act(e, SystemTexts::kBack);
            settle();
            return;
        }
    }
    checkNotDimmed("go back");
    throw DriverError("no back button on screen");
}

void Driver::tapOutside() {
    checkNoPopup("tap outside");
    Window& w = window();
    std::optional<std::string> popup = dimmingPopup(elements(), w);
    View* dimming = ScreenReader::dimmingView(w);
    // Without a dimming pop-up, a tap outside means a tap on the background.
    if (!popup || dimming == nullptr) {
        tapBackground();
        return;
    }
    if (!takesTapOutside(*dimming)) {
        throw DriverError("a tap outside " + *popup + " does nothing");
    }
    std::optional<Point> point = pointOutside(w, *dimming);
    if (!point) {
        throw DriverError(*popup + " leaves nothing outside it to tap");
    }
    // Holds the dimming view alive through the tap, which may remove it, until settle has run.
    auto keep = dimming->weak_from_this().lock();
    // A dimming control takes a plain tap. Any other dimming view is tapped at the free point
    // found above.
    if (auto* control = dynamic_cast<Control*>(dimming)) {
        control->performTap();
    } else {
        tapAt(*dimming, *point);
    }
    settle();
}

void Driver::tapBackground() {
    Window& w = window();
    const Rect bounds = w.bounds();
    // Beside the controls is where the screen shows nothing of its own: no control, text, row, bar
    // or page (a picture only to look at is background), and not the keyboard.
    const std::vector<ScreenElement> all = elements();
    const auto showsSomething = [&](Point point) {
        return std::any_of(all.begin(), all.end(), [&](const ScreenElement& e) {
            return reachable(e) && e.kind != Kind::Picture && e.frame.contains(point);
        });
    };
    // A finger put down on a grid over the screen, beside whatever a person would tap for itself.
    constexpr double kStep = 8;
    // Points are tried every 8 points, starting 4 points in, row by row from the top. On a
    // 320-point-wide window that is x = 4, 12, …, 316, forty per row. The first point that some
    // background takes gets the tap.
    for (double y = bounds.minY() + kStep / 2; y < bounds.maxY(); y += kStep) {
        for (double x = bounds.minX() + kStep / 2; x < bounds.maxX(); x += kStep) {
            // Points on the keyboard or on a reachable element other than a picture are passed
            // over.
            if ((Keyboard::shared().isVisible() && Keyboard::shared().frame().contains({x, y})) || showsSomething({x, y})) {
                continue;
            }
            if (View* background = backgroundTaking(w.hitTest({x, y}))) {
                auto keep = background->weak_from_this().lock();
                tapAt(*background, {x, y});
                settle();
                return;
            }
        }
    }
    std::string refusal = "a tap beside the controls of " + screenName() + " does nothing";
    if (Keyboard::shared().isVisible()) {
        // The refusal gives the reason when the keyboard is up.
        refusal += ": the keyboard stays up (\"return\" presses its return key)";
    }
    throw DriverError(refusal);
}

std::string Driver::screenName() const {
    NavigationController* nav = visibleNavigationController(window().topViewController());
    // A hidden bar gives no title to name the screen by.
    if (nav == nullptr || nav->isNavigationBarHidden()) {
        return "the screen";
    }
    NavigationBar& bar = nav->navigationBar();
    if (NavigationItem* item = bar.topItem(); item != nullptr && !item->title().empty()) {
        return "the screen " + quoted(item->title());
    }
    // A bar without a title is named by the first line the reader prints for it.
    for (const ScreenElement& e : elements()) {
        if (e.view == &bar && !e.lines.empty()) {
            return "the screen under " + quoted(e.lines.front());
        }
    }
    return "the screen";
}

std::string Driver::rowName(TableViewCell& cell, int row) const {
    for (const ScreenElement& e : elements()) {
        // The row's accessory element is skipped, so the name comes from the row's own words.
        if (e.kind == Kind::TableRow && e.view == &cell && !e.rowAccessory) {
            if (std::string words = printedWords(e); !words.empty()) {
                return words;
            }
        }
    }
    return "row " + std::to_string(row);
}

std::string Driver::printedName(View& view) const {
    const std::vector<ScreenElement> all = elements();
    // Walks up from the view, so an unprinted subview is named by the nearest ancestor that prints
    // something. Segment elements are skipped.
    for (View* v = &view; v != nullptr; v = v->superview()) {
        for (const ScreenElement& e : all) {
            if (e.view != v || e.kind == Kind::Segment || e.lines.empty()) {
                continue;
            }
            if (e.kind == Kind::Progress) {
                return "the wait overlay " + e.lines.front();
            }
            return quoted(printedWords(e));
        }
    }
    return view.description();
}

void Driver::switchTab(int index) {
    checkNoPopup("switch tabs");
    // Unlike tapping a tab by name, switching refuses outright while a dimmed pop-up shows, even
    // when the tab bar stays reachable.
    checkNotDimmed("switch tabs");
    for (const auto& e : elements()) {
        if (e.kind == Kind::TabItem && e.index == index) {
            act(e, "tab " + std::to_string(index));
            settle();
            return;
        }
    }
    throw DriverError("no tab " + std::to_string(index) + " on screen");
}

void Driver::switchTab(const std::string& title) {
    checkNoPopup("switch tabs");
    checkNotDimmed("switch tabs");
    std::string titles;
    for (const auto& e : elements()) {
        if (e.kind != Kind::TabItem) {
            continue;
        }
        if (std::find(e.names.begin(), e.names.end(), title) != e.names.end()) {
            act(e, title);
            settle();
            return;
        }
        // A tab without names adds an empty entry, so the list keeps one entry per tab.
        titles += (titles.empty() ? "" : ", ") + (e.names.empty() ? std::string() : e.names.front());
    }
    // An empty list means no tab element was read at all.
    throw DriverError(titles.empty() ? "no tab bar on screen" : "no tab " + quoted(title) + " (tabs: " + titles + ")");
}

ScrollView& Driver::scrollTarget(const std::string& target, bool refreshing) const {
    Window& w = window();
    if (!target.empty()) {
        View& named = get(target);
        // A named target scrolls through itself or its nearest scrolling ancestor.
        for (View* v = &named; v != nullptr; v = v->superview()) {
            if (auto* scroll = dynamic_cast<ScrollView*>(v)) {
                return *scroll;
            }
        }
        throw DriverError(quoted(target) + " does not scroll");
    }
    std::map<const View*, std::size_t> order = drawingOrder(w);
    ScrollView* paging = nullptr;
    ScrollView* other = nullptr;
    std::function<void(View&)> visit = [&](View& view) {
        if (view.isHidden() || view.alpha() < 0.01) {
            return;
        }
        // Text views, the scroll view directly inside a web view, and scroll views with scrolling
        // turned off are never picked.
        if (auto* scroll = dynamic_cast<ScrollView*>(&view); scroll != nullptr && dynamic_cast<TextView*>(scroll) == nullptr &&
                                                             dynamic_cast<WebView*>(scroll->superview()) == nullptr &&
                                                             scroll->isScrollEnabled()) {
            bool visible = inSight(*scroll, w);
            Size content = scroll->contentSize();
            Size size = scroll->bounds().size;
            // Scrollable means the content is larger than the bounds on either axis.
            bool scrollable = content.width > size.width || content.height > size.height;
            bool hasHeader = std::any_of(scroll->subviews().begin(), scroll->subviews().end(), [](const ViewPtr& s) {
                return dynamic_cast<RefreshHeaderView*>(s.get()) != nullptr;
            });
            // A pull to refresh needs a refresh header among the scroll view's direct subviews,
            // but no content beyond the bounds.
            if (visible && refreshing && hasHeader) {
                if (other == nullptr || order[scroll] > order[other]) {
                    other = scroll;
                }
            } else if (visible && !refreshing && scroll->isPagingEnabled() && scrollable) {
                if (paging == nullptr || order[scroll] > order[paging]) {
                    paging = scroll;
                }
            } else if (visible && !refreshing && scrollable) {
                if (other == nullptr || order[scroll] > order[other]) {
                    other = scroll;
                }
            }
        }
        for (const auto& sub : view.subviews()) {
            visit(*sub);
        }
    };
    for (View* layer : ScreenReader::reachableLayer(w)) {
        visit(*layer);
    }
    if (paging != nullptr) {
        return *paging;
    }
    if (other != nullptr) {
        return *other;
    }
    checkNotDimmed(refreshing ? "pull to refresh" : "scroll");
    throw DriverError(refreshing ? "nothing on screen refreshes by pulling" : "nothing on screen scrolls");
}

void Driver::scroll(long pages, const std::string& target) {
    checkNoPopup("scroll");
    ScrollView& view = scrollTarget(target, false);
    auto keep = view.weak_from_this().lock();
    Size size = view.bounds().size;
    // Horizontal only when the content is wider but not taller. Content larger both ways scrolls
    // vertically.
    bool horizontal = view.contentSize().width > size.width && view.contentSize().height <= size.height;
    const int direction = pages < 0 ? -1 : 1;
    // The magnitude of the count, also of the most negative one.
    const unsigned long swipes = pages < 0 ? 0UL - static_cast<unsigned long>(pages) : static_cast<unsigned long>(pages);
    // Where a swipe left the view: its offset and the screen. A swipe that leaves them as they were,
    // or that leaves the offset at the end it goes to and the content as large (the screen may
    // change with every swipe, a count of them, say), reached nothing more; one that brings back an
    // earlier place goes round, and so would every round after it.
    using Place = std::tuple<double, double, std::string>;
    // A place holds the offset and the whole rendered screen, so a change shown anywhere counts as
    // a move.
    const auto place = [&] { return Place{view.contentOffset().x, view.contentOffset().y, screen()}; };
    Place last = place();
    RoundFinder<Place> rounds(last);
    for (unsigned long done = 0; done < swipes;) {
        // The stop is checked between swipes, never before the first one.
        if (done > 0 && stopping()) {
            return;
        }
        // A swipe moves the finger most of a page; the paging or the end of the content does the rest.
        double distance = view.isPagingEnabled() ? 0.6 : 0.9;
        // The finger moves against the direction of travel. Example: a non-paged view 480 points
        // high, scrolled one page forward, is dragged by (0, −432).
        Point translation = horizontal ? Point{-direction * distance * size.width, 0}
                                       : Point{0, -direction * distance * size.height};
        const Point offset = view.contentOffset();
        const Size content = view.contentSize();
        view.drag(translation);
        settle();
        ++done;
        Place now = place();
        // A swipe that changed nothing, or a view that left its window, ends the scroll.
        if (now == last || view.window() == nullptr) {
            return;
        }
        const Point end = direction > 0 ? view.maximumContentOffset() : view.minimumContentOffset();
        // The offset is compared exactly with the end offset that the view reports.
        const bool atEnd = horizontal ? view.contentOffset().x == end.x : view.contentOffset().y == end.y;
        if (atEnd && view.contentOffset() == offset && view.contentSize() == content) {
            return;
        }
        if (const unsigned long round = rounds.reached(now, done); round > 0) {
            // Skips whole rounds that would only repeat. Example: with 100 swipes asked for, 3
            // done and a round of 2, done grows by 96 to 99, so one more swipe finishes.
            done += (swipes - done) / round * round;
        }
        last = std::move(now);
    }
}

void Driver::pullToRefresh(const std::string& target) {
    checkNoPopup("pull to refresh");
    ScrollView& view = scrollTarget(target, true);
    auto keep = view.weak_from_this().lock();
    Point top = view.minimumContentOffset();
    // A view scrolled down is put back at its top first, so the drag that follows pulls from
    // there.
    if (view.contentOffset().y > top.y) {
        view.setContentOffset({view.contentOffset().x, top.y});
    }
    // The drag is 20 points more than the header's height, so the pull goes past the header.
    view.drag({0, RefreshHeaderView::kHeight + 20});
    settle();
}

void Driver::swipeFromLeftEdge(const std::vector<double>& fractions) {
    checkNoPopup("swipe");
    if (fractions.empty()) {
        return;
    }
    Window& w = window();
    std::map<const View*, std::size_t> order = drawingOrder(w);
    ScreenEdgePanGestureRecognizer* front = nullptr;
    std::size_t frontOrder = 0;
    for (const auto& [view, position] : order) {
        if (!visibleInTree(*view)) {
            continue;
        }
        for (const auto& recognizer : view->gestureRecognizers()) {
            auto* edge = dynamic_cast<ScreenEdgePanGestureRecognizer*>(recognizer.get());
            if (edge != nullptr && edge->isEnabled() && (edge->edges() & RectEdge::Left) &&
                (front == nullptr || position >= frontOrder)) {
                front = edge;
                frontOrder = position;
            }
        }
    }
    if (front == nullptr) {
        checkNotDimmed("swipe");
        throw DriverError("nothing on screen follows a swipe from the left edge");
    }
    // Holds the recogniser's view alive through the pans and settles, in case one of them removes
    // the view from the screen.
    auto keep = front->view() ? front->view()->weak_from_this().lock() : nullptr;
    NavigationController* nav = visibleNavigationController(w.topViewController());
    if (nav != nullptr && nav->interactivePopGestureRecognizer() == front) {
        // The navigation controller's own back swipe fires no pans. It pops when the last fraction
        // passes half the width and there is a screen to go back to.
        if (fractions.back() > 0.5 && nav->viewControllers().size() > 1) {
            nav->popViewControllerAnimated(true);
        }
        settle();
        return;
    }
    double width = w.bounds().width();
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        if (i > 0 && stopping()) {
            // A stop cancels the pan at the last position already reached.
            const double x = fractions[i - 1] * width;
            front->firePan(GestureRecognizer::State::Cancelled, {x, w.bounds().height() / 2}, {x, 0});
            settle();
            return;
        }
        // States run Began, Changed … Changed, Ended. A single fraction fires Began and then Ended
        // at the same point.
        GestureRecognizer::State state = i == 0 ? GestureRecognizer::State::Began
                                         : i + 1 == fractions.size() ? GestureRecognizer::State::Ended
                                                                     : GestureRecognizer::State::Changed;
        double x = fractions[i] * width;
        // The finger is at half the window's height. The translation equals its x, as if it had
        // started at the left edge.
        front->firePan(state, {x, w.bounds().height() / 2}, {x, 0});
        if (fractions.size() == 1) {
            front->firePan(GestureRecognizer::State::Ended, {x, w.bounds().height() / 2}, {x, 0});
        }
        settle();
    }
}

void Driver::advance(double seconds) { advanceUntil(seconds, nullptr); }

bool Driver::advanceUntilShown(const std::string& text, double seconds) {
    // Looks for the text as a substring of the whole rendered screen.
    return advanceUntil(seconds, [&] { return screen().find(text) != std::string::npos; });
}

bool Driver::advanceUntil(double seconds, const std::function<bool()>& done) {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    const double end = fnd::Clock::now() + seconds;
    settle();
    // A condition that already holds returns before any time passes.
    if (done && done()) return true;
    for (double now = fnd::Clock::now(); now < end; now = fnd::Clock::now()) {
        if (fnd::Clock::isVirtual()) {
            // Straight on to the next timer of this loop; work the last drawing handed over takes a
            // frame, so a chain of such work moves on once a frame as it does on the phone.
            fnd::Clock::advance(std::min(std::max(loop.secondsUntilDue(), kFrame), end - now));
        } else {
            // On the real clock, the loop waits for work for at most the time left.
            loop.runOnce(end - now);
        }
        settle();
        if (done && done()) return true;
    }
    // Without a condition, running out the time counts as success. With a condition, it counts as
    // a timeout.
    return !done;
}

void Driver::finishAnimations(double limit) {
    const double end = fnd::Clock::now() + limit;
    settle();
    // Bounded also in rounds: a completion on another loop never runs here.
    for (int round = 0; round < 100; ++round) {
        // No pending completion, or the limit reached, ends the wait.
        std::optional<double> due = Animator::lastCompletionDate();
        double now = fnd::Clock::now();
        if (!due || now >= end) {
            return;
        }
        // Moves time to the last completion date, clamped between now and the limit, and then
        // looks again.
        advance(std::clamp(*due, now, end) - now);
    }
}

void Driver::settle() {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    // Serves only work that is due now, without waiting. The 10000 bound stops a source that stays
    // due forever from holding the driver.
    for (int served = 0; served < 10000 && loop.runOnce(0); ++served) {
    }
    if (Window* w = Application::sharedApplication().keyWindow()) {
        // Laying out after serving the work lets the next read or render see the frames that work
        // set.
        w->layoutIfNeeded();
    }
    Application::sharedApplication().screenDrawn();
}

}  // namespace ui
