// The web view's readers of a page a server sends: its title, its links (made absolute against the
// page's address), the "href" attribute, the plain text, the text the page shows, what of it a
// terminal may print, and an address resolved against the page's. The input is split at its first
// two NUL bytes into the page, the page's address and an address found on it. Each reader's
// promises are checked: bounds on links, texts and lines, white space and tags gone from texts,
// valid UTF-8 kept valid (made so for what is printed, without control characters), a resolved
// address ending with the one given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlReader.h"
#include "InputFields.h"
#include "Utf8.h"
#include "WebAddress.h"

namespace {

// Text on one line: single spaces, none at either end.
bool isOneLine(std::string_view text) {
    return text.find_first_of("\t\r\n") == std::string_view::npos && text.find("  ") == std::string_view::npos &&
           (text.empty() || (text.front() != ' ' && text.back() != ' '));
}

// Text as plainText leaves it: on one line, no tag delimiters.
bool isPlain(std::string_view text) { return isOneLine(text) && text.find_first_of("<>") == std::string_view::npos; }

// Valid UTF-8 without control characters (U+0000 to U+001F, U+007F to U+009F).
bool isPrintable(std::string_view text) {
    if (!fnd::Utf8::isValid(text)) return false;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = fnd::Utf8::next(text, at);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> fields = fuzz_support::fieldsAtNul(data, size, 3);
    const std::string_view page = fields[0];
    const std::string_view pageURL = fields[1];
    const std::string_view address = fields[2];
    const bool validPage = fnd::Utf8::isValid(page);

    const std::string title = ui::HtmlReader::title(page);
    if (title.size() > page.size() || (validPage && !fnd::Utf8::isValid(title))) __builtin_trap();
    if (!title.empty() && (title.front() == ' ' || title.back() == ' ')) __builtin_trap();

    const std::vector<ui::HtmlReader::Link> links = ui::HtmlReader::links(page, pageURL);
    if (links.size() > ui::HtmlReader::kMaxLinks) __builtin_trap();
    for (const auto& link : links) {
        if (link.text.size() > ui::HtmlReader::kLinkTextBytes || !isPlain(link.text) || link.url.empty()) __builtin_trap();
        if (validPage && !fnd::Utf8::isValid(link.text)) __builtin_trap();
    }

    const std::string href = ui::HtmlReader::attribute(page, "href");
    if (href.size() > page.size() || page.find(href) == std::string_view::npos) __builtin_trap();

    const std::string text = ui::HtmlReader::plainText(page);
    if (text.size() > page.size() || !isPlain(text) || (validPage && !fnd::Utf8::isValid(text))) __builtin_trap();

    const ui::HtmlReader::Text shown = ui::HtmlReader::text(page);
    if (shown.lines.size() > ui::HtmlReader::kMaxTextLines || (shown.cut && shown.lines.size() != ui::HtmlReader::kMaxTextLines))
        __builtin_trap();
    for (const std::string& line : shown.lines) {
        if (line.empty() || line.size() > ui::HtmlReader::kTextLineBytes || !isOneLine(line) || !isPrintable(line))
            __builtin_trap();
    }

    const std::string printable = ui::HtmlReader::printable(page);
    if (printable.size() > 3 * page.size() || !isPrintable(printable) || (validPage && printable.size() > page.size()))
        __builtin_trap();

    const std::string resolved = ui::WebAddress::resolve(address, pageURL);
    if (resolved.size() < address.size() || resolved.compare(resolved.size() - address.size(), address.size(), address) != 0)
        __builtin_trap();
    const std::string scheme = ui::WebAddress::scheme(address);
    if (scheme.find_first_of(":/ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) __builtin_trap();
    if ((!scheme.empty() || ui::WebAddress::scheme(pageURL).empty()) && resolved != address) __builtin_trap();
    return 0;
}
