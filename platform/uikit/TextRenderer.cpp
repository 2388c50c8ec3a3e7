#include "TextRenderer.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Application.h"
#include "ScreenReader.h"
#include "TextField.h"
#include "Unicode.h"
#include "Window.h"

#include <algorithm>

namespace ui {

namespace {

std::string fieldText(const TextField& field) {
    if (field.text().empty()) {
        return "{(" + field.placeholder() + ")}";
    }
    if (field.isSecureTextEntry()) {
        std::string dots;
        for (std::size_t i = 0; i < Unicode::characters(field.text()).size(); ++i) {
            dots += "•";
        }
        return "{" + dots + "}";
    }
    return "{" + field.text() + "}";
}

void renderPopup(const Popup& popup, std::vector<std::string>& out) {
    out.push_back(popup.title().empty() ? "+----" : "+-- " + popup.title() + " --");
    if (const auto* alert = dynamic_cast<const AlertView*>(&popup)) {
        std::size_t start = 0;
        const std::string& message = alert->message();
        while (!message.empty()) {
            auto end = message.find('\n', start);
            out.push_back("| " + message.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        for (int i = 0; alert->textFieldAtIndex(i); ++i) {
            out.push_back("| " + fieldText(*alert->textFieldAtIndex(i)));
        }
        std::string buttons;
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            std::string title = alert->buttonTitleAtIndex(i);
            buttons += (buttons.empty() ? "" : " ") + (alert->isButtonEnabled(i) ? "[" + title + "]" : "[-" + title + "-]");
        }
        out.push_back("| " + buttons);
    } else {
        for (int i = 0; i < popup.numberOfButtons(); ++i) {
            out.push_back("| [" + popup.buttonTitleAtIndex(i) + "]");
        }
    }
    out.push_back("+----");
}

std::vector<std::string> linesOf(const std::vector<const ScreenElement*>& elements);

// The line or lines of elements that share a row with the first of them (`row` in reading order).
// An element as tall as several lines of the elements beside it (a message beside a day's three
// lines) is not one of those lines: it stands on a line of its own, before them when it lies left
// of them all, else after them.
std::vector<std::string> linesOfRow(std::vector<const ScreenElement*> row) {
    const ScreenElement* first = row.front();
    const bool spans = std::any_of(row.begin() + 1, row.end(), [&](const ScreenElement* a) {
        return std::any_of(row.begin() + 1, row.end(), [&](const ScreenElement* b) { return !a->isBeside(*b); });
    });
    if (spans) {
        std::vector<const ScreenElement*> beside(row.begin() + 1, row.end());
        std::vector<std::string> out = linesOf(beside);
        const bool leftOfThem = std::all_of(beside.begin(), beside.end(), [&](const ScreenElement* e) {
            return first->frame.maxX() <= e->frame.minX() + 0.5;
        });
        out.insert(leftOfThem ? out.begin() : out.end(), first->lines.begin(), first->lines.end());
        return out;
    }
    std::stable_sort(row.begin(), row.end(),
                     [](const ScreenElement* a, const ScreenElement* b) { return a->frame.x() < b->frame.x(); });
    std::string line;
    std::vector<std::string> more;
    for (const ScreenElement* e : row) {
        if (e->lines.empty()) {
            continue;
        }
        line += (line.empty() ? "" : "  ") + e->lines.front();
        more.insert(more.end(), e->lines.begin() + 1, e->lines.end());
    }
    std::vector<std::string> out{line};
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The lines of `elements` (in reading order): an element of its own line alone, the others that
// share a row left to right.
std::vector<std::string> linesOf(const std::vector<const ScreenElement*>& elements) {
    std::vector<std::string> out;
    std::vector<const ScreenElement*> group;
    auto flush = [&] {
        if (group.empty()) {
            return;
        }
        std::vector<std::string> lines = linesOfRow(group);
        out.insert(out.end(), lines.begin(), lines.end());
        group.clear();
    };
    for (const ScreenElement* e : elements) {
        if (e->ownLine) {
            flush();
            out.insert(out.end(), e->lines.begin(), e->lines.end());
            continue;
        }
        if (!group.empty()) {
            const Rect& top = group.front()->frame;
            bool sameRow = e->frame.y() < top.maxY() && e->frame.midY() >= top.y() && e->frame.midY() < top.maxY();
            if (!sameRow) {
                flush();
            }
        }
        group.push_back(e);
    }
    flush();
    return out;
}

}  // namespace

std::string TextRenderer::render(Window& window) {
    std::vector<ScreenElement> elements = ScreenReader::read(window);
    std::vector<const ScreenElement*> screen;
    std::vector<const ScreenElement*> popup;
    std::vector<const ScreenElement*> keyboard;
    bool dimmed = false;
    for (const ScreenElement& e : elements) {
        dimmed = dimmed || e.layer != ScreenElement::Layer::Screen;
        if (!e.rendered) {
            continue;
        }
        (e.kind == ScreenElement::Kind::Keyboard ? keyboard : e.layer == ScreenElement::Layer::Popup ? popup : screen)
            .push_back(&e);
    }
    std::vector<std::string> out = linesOf(screen);
    if (dimmed) {
        out.push_back("+-- pop-up over the dimmed screen --");
        for (const std::string& line : linesOf(popup)) {
            out.push_back("| " + line);
        }
        out.push_back("+----");
    }
    for (const std::string& line : linesOf(keyboard)) {
        out.push_back(line);
    }
    if (Popup* shown = Application::sharedApplication().topPopup()) {
        renderPopup(*shown, out);
    }
    if (out.empty()) {
        return "(nothing on screen)\n";
    }
    std::string text;
    for (const auto& line : out) {
        text += line + "\n";
    }
    return text;
}

std::string TextRenderer::renderKeyWindow() {
    Window* window = Application::sharedApplication().keyWindow();
    if (window == nullptr) {
        std::string text = "(no key window)\n";
        if (Popup* popup = Application::sharedApplication().topPopup()) {
            std::vector<std::string> out;
            renderPopup(*popup, out);
            for (const auto& line : out) {
                text += line + "\n";
            }
        }
        return text;
    }
    return render(*window);
}

}  // namespace ui
