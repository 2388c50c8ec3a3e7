#pragma once

#include <string>
#include <string_view>

namespace ui {

// Addresses as a web page uses them, read as text without checking them: the scheme an address
// names, whether it is fetched from the network, and a page's link made absolute against the page's
// own address. Each takes time linear in the addresses given.
class WebAddress {
public:
    // The scheme in lower case: the text before the first ':' when it is a letter followed by
    // letters, digits, '+', '-' or '.'; otherwise "" (a relative address, such as "a/b:c" or
    // "search?q=a:b").
    static std::string scheme(std::string_view url);
    // Whether `url` is fetched from the network: its scheme is http or https.
    static bool isNetworkAddress(std::string_view url);

    // `url` made absolute against `base`: an address with a scheme stays as it is, and so does every
    // address when `base` has no scheme; "//host/..." takes base's scheme, "/path" base's scheme and
    // host, "?query" base's path, "#fragment" base's path and query, and any other text replaces
    // base's last path segment.
    static std::string resolve(std::string_view url, std::string_view base);
};

}  // namespace ui
