#pragma once

#include "Geometry.h"
#include "IndexPath.h"

#include <string>
#include <vector>

namespace ui {

class Annotation;
class BarButtonItem;
class MapView;
class NavigationBar;
class TabBar;
class TableView;
class View;
class WebView;

// One thing a person sees on the screen, as the screen reader finds it: what it shows (its text as
// the renderer writes it), the texts a person would name it by, where it is, and what a tap on it
// reaches.
struct ScreenElement {
    enum class Kind {
        Text,           // a label or read-only text
        Button,         // a button or other tappable control
        TextInput,      // a text field or editable text view
        Switch,
        Segments,       // a segmented control (one element per segment for tapping)
        Segment,
        PageDots,
        Spinner,
        CheckBox,
        Image,          // a tappable image
        Picture,        // an image only to look at
        Progress,       // a progress overlay
        RefreshHeader,
        NavigationBar,  // the bar's whole line
        BarItem,        // an item of a navigation bar or toolbar, or the back button
        Toolbar,
        TabBar,
        TabItem,
        TableHeader,
        TableRow,
        TableFooter,
        Web,
        WebLink,
        Map,
        MapPin,
        Keyboard,
    };

    // Where it lies: on the screen, or while a dimmed pop-up shows, on the screen dimmed under it
    // (seen, but out of reach) or on the pop-up.
    enum class Layer { Screen, Dimmed, Popup };

    Kind kind = Kind::Text;
    Layer layer = Layer::Screen;
    // The element's text as the renderer writes it (several lines for some).
    std::vector<std::string> lines;
    // The texts a person names it by.
    std::vector<std::string> names;
    // A control's word: what it shows as its name (a button's title or picture, a switch's ON or
    // OFF, a field's placeholder or text, else the label just before the field on its line). A
    // query that is the word prefers this control to others that merely carry the text.
    std::string word;
    // A control's printed token, as it stands in the screen's text ("[编辑]", "<ON>", "{()}",
    // "[x] 男", a pin's title), its number included when several controls print alike.
    std::string token;
    // Where several controls a person can reach print alike, each is numbered in reading order
    // (from 1) and the number is printed after its token as "#N": "[编辑]#2" (0: not numbered).
    int ordinal = 0;
    // Where it is on the screen.
    Rect frame;
    // Written by the renderer on a line of its own (else it shares a line with its neighbours);
    // parts of a bar or a row are not written alone at all.
    bool ownLine = false;
    bool rendered = true;
    // Shown by a view that stands over the screen and lets its touches through (a toast): read
    // after the rest of its layer, not among the lines it happens to lie between.
    bool overScreen = false;
    // Taps on a disabled element are refused.
    bool enabled = true;

    View* view = nullptr;
    BarButtonItem* barItem = nullptr;
    bool backButton = false;
    int index = -1;  // segment or tab
    TableView* table = nullptr;
    IndexPath indexPath;
    // The detail button "(i)" of the table row at `indexPath`.
    bool rowAccessory = false;
    std::string url;  // web link
    WebView* webView = nullptr;
    MapView* mapView = nullptr;
    Annotation* annotation = nullptr;
    bool calloutShown = false;

    // Whether it sits side by side with `other`, on one line of the screen: the middle of one lies
    // within the height of the other.
    bool isBeside(const ScreenElement& other) const {
        const auto within = [](double y, const Rect& r) { return y >= r.minY() && y < r.maxY(); };
        return within(frame.midY(), other.frame) || within(other.frame.midY(), frame);
    }
};

}  // namespace ui
