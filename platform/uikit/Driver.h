#pragma once

#include "ScreenElement.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ScrollView;
class TableView;
class TableViewCell;
class View;
class ViewController;
class Window;

// Plays a person using the application's key window: finds what is on screen and acts on it, the way
// tests and the shell drive the screens. Every action works on the top layer only (on a dimmed
// pop-up alone while one shows, see ScreenReader), refuses what a person could not do (hidden,
// disabled or covered views, a screen under an alert or dimmed under a pop-up) with a DriverError
// that says why, and ends by serving what became due on the run loop (settle()).
//
// Queries name a view by its text (a label's text, a button's title, a field's placeholder, a row's
// text, a bar item's or tab's title, a segment, a web link, a map pin's title), by what the screen
// prints for a control ("<ON>", "[编辑]", "{()}", "[x] 男"; see ScreenElement::token), by the label
// printed beside a text input on its line (before it, or after it), by "#identifier" (the
// accessibility identifier) or by "@tag". Controls that print alike are numbered on the screen
// ("[编辑]#2"), and their token or word with that number ("编辑#2") names each. An exact text wins
// over a part of a text; among several exact matches a tappable one wins, then the control whose
// word it is (ScreenElement::word), then the first in reading order. A text taps what holds it (a
// control, a view with a tap recogniser, a row), else the button it is printed under with nothing
// but texts between (the words under a home item's icon). Typing into a field looks for a text
// input first: among the exact matches, and among the views that show the text as a part (the "帐号"
// of a label "帐号:"). An identifier or tag that several views share (one per page of a paged view)
// names the first one a person can see.
//
// Rows and pulls act on the table a person sees: the front-most one of which at least half shows
// (or half a screen's worth), never a page of a paged view that only reaches over the screen's edge.
class Driver {
public:
    Driver() = default;

    Window& window() const;
    // The screen as the text renderer draws it.
    std::string screen() const;
    std::vector<ScreenElement> elements() const;

    // Finding: the view shown for a query (a row's cell for a row), or nullptr.
    View* find(const std::string& query) const;
    View& get(const std::string& query) const;
    bool exists(const std::string& query) const;

    // Acting.
    void tap(const std::string& query);
    void tapView(View& view);
    // Types into the focused text input (or the shown alert's first text input).
    void type(const std::string& text);
    // Taps the input named by `field` and types `text` over its contents, as a person selects them
    // all and types; an empty `text` deletes them so, which the input's delegate is asked about and
    // its change events tell, as for any typing.
    void typeInto(const std::string& field, const std::string& text);
    // A long text is typed kTypingPiece characters at a time, each one offered to the input as a
    // person's typing offers it, what came due on the run loop served between the pieces. The rest
    // is left untyped once the input of the window's focus lost it (its delegate moved the focus or
    // popped its screen, say).
    static constexpr std::size_t kTypingPiece = 1024;
    // An action as long as its command line makes it (a long text typed, many pages scrolled, a
    // swipe through many points) asks `stop` before each of its steps after the first: before each
    // piece of a text, each swipe of a scroll, each move of a swipe's finger. Once it holds (a
    // person's quit came, say) the action ends there, however long each step takes the screen.
    void stopWhen(std::function<bool()> stop);
    void pressReturn();
    // The front table (see above); the row is scrolled into sight first.
    void selectRow(int row, int section = 0);
    // The detail button "(i)" of a row of the front table, scrolled into sight first.
    void tapRowDetail(int row, int section = 0);
    // Swipes the row and confirms; gives the title of the confirmation button.
    std::string deleteRow(int row, int section = 0);
    // A button of the alert or action sheet on top, by title (or by index when no title matches);
    // without one, a button of the dimmed pop-up (see ScreenReader) by a name it shows (or by its
    // index in reading order).
    void pressAlertButton(const std::string& title);
    void pressAlertButton(int index);
    // A tap on the dimmed screen beside the pop-up, where its dimming takes taps (a list that a tap
    // outside cancels); without a pop-up, a tap on the screen's background beside its controls,
    // where the background takes taps (a form that puts the keyboard away): on a point where the
    // screen shows nothing of its own but pictures, so that it never reaches a control, a row, a
    // text or a picture that takes taps (a banner). Refused where such a tap does nothing, in the
    // words of the screen (its title), saying that the keyboard stays up when it is.
    void tapOutside();
    // The back button of the visible navigation bar: a custom left item's control, else the system
    // back button; without either (a page that hides the bar), the screen's own button titled
    // SystemTexts::kBack.
    void goBack();
    void switchTab(int index);
    void switchTab(const std::string& title);
    // Swipes `pages` pages (negative: back) on the scroll view named by `target`, or on the front-most
    // paging scroll view, else the front-most scrollable one. The swipes stop where the content can
    // go no further (a swipe that leaves the view's offset and the screen as they were, or the
    // offset at the end it goes to and the content as large, or that took the view off the window)
    // and at the stop (stopWhen); swipes that would only bring the view round again to where it
    // already was, as on pages that go round (a carousel), are skipped, ending where all of them
    // would have ended.
    void scroll(long pages, const std::string& target = {});
    void pullToRefresh(const std::string& target = {});
    // A pan from the left screen edge, through the given fractions of the screen width (began at
    // the first, ended at the last). At the stop (stopWhen) the pan is cancelled where the finger
    // is.
    void swipeFromLeftEdge(const std::vector<double>& fractions);

    // Moves time on by `seconds`: virtual time advances (firing the timers in order), real time runs
    // the loop. The screen is drawn after every step, as the phone draws it after every pass of its
    // loop, so work waiting for the drawing (Application::performAfterScreenUpdate) runs within the
    // wait (with virtual time a frame, 1/60 s, later), and so does whatever that work makes due
    // before the wait ends.
    void advance(double seconds);
    // Moves time on as advance() does, but only until the drawn screen shows `text`: true as soon
    // as it does, false when it still does not after `seconds`.
    bool advanceUntilShown(const std::string& text, double seconds);
    // advance() that stops once `done` (when given) holds; whether it held (true without one).
    bool advanceUntil(double seconds, const std::function<bool()>& done);
    // Serves every timer and call already due on the current run loop, without moving time.
    void settle();
    // Lets the view animations under way end, as a person waits for the screen to come to rest
    // (a page sliding in, a tab's marker moving to it): time moves on until the last animation
    // completion is due, and on through the ones those start, for at most `limit` seconds.
    void finishAnimations(double limit);

private:
    // The element `query` names; among several that carry its text, one of the `preferred` kind
    // first (a text input for typing into).
    ScreenElement resolve(const std::string& query, std::optional<ScreenElement::Kind> preferred = std::nullopt) const;
    void pressPopupButton(const std::string& title);
    void tapBackground();
    // The screen on top as its navigation bar names it: its title, else the bar's printed line;
    // "the screen" without a bar.
    std::string screenName() const;
    // `view` in the words the screen prints for it or for the view it belongs to: a control's token
    // ("[返回]"), another element's first line, the wait overlay with its line; else its description.
    std::string printedName(View& view) const;
    // A row as the screen prints it ("0) 北京 >"); "row N" where it prints nothing.
    std::string rowName(TableViewCell& cell, int row) const;
    void act(const ScreenElement& element, const std::string& query);
    void checkReachable(View& view, const std::string& name) const;
    void checkNoPopup(const std::string& action) const;
    // Refuses `action` while a dimmed pop-up covers the screen.
    void checkNotDimmed(const std::string& action) const;
    TableView& frontTable(const std::string& action) const;
    // The front table, with the row scrolled into sight and within reach.
    TableView& rowInSight(int row, int section, const std::string& action);
    ScrollView& scrollTarget(const std::string& target, bool refreshing) const;
    // Types `text` a piece at a time (see kTypingPiece): `first` takes the first piece (the whole
    // of an empty text), `next` each further one, after settle(). With a `focused` input, the
    // typing also stops before a piece once that input no longer has the focus.
    void typeInPieces(const std::string& text, const View* focused,
                      const std::function<void(const std::string&)>& first,
                      const std::function<void(const std::string&)>& next);

    // Whether a long action is to stop (stopWhen).
    bool stopping() const;

    std::function<bool()> stop_;
};

}  // namespace ui
