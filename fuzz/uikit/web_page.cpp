// The web view's readers of a page a server sends: its title, its links (made absolute against the
// page's address), the "href" attribute, the plain text, and an address resolved against the page's.
// The input is split at its first two NUL bytes into the page, the page's address and an address
// found on it. Each reader's promises are checked: bounds on links and their texts, white space
// and tags gone from texts, valid UTF-8 kept valid, a resolved address ending with the one given.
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

// Text as plainText leaves it: no tag delimiters, single spaces, none at either end.
bool isPlain(std::string_view text) {
    return text.find_first_of("<>\t\r\n") == std::string_view::npos && text.find("  ") == std::string_view::npos &&
           (text.empty() || (text.front() != ' ' && text.back() != ' '));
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

    const std::string resolved = ui::WebAddress::resolve(address, pageURL);
    if (resolved.size() < address.size() || resolved.compare(resolved.size() - address.size(), address.size(), address) != 0)
        __builtin_trap();
    const std::string scheme = ui::WebAddress::scheme(address);
    if (scheme.find_first_of(":/ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) __builtin_trap();
    if ((!scheme.empty() || ui::WebAddress::scheme(pageURL).empty()) && resolved != address) __builtin_trap();
    return 0;
}
