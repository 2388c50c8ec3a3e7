#pragma once

#include "WebError.h"

#include <functional>
#include <string>

namespace fnd {
class URLRequest;
}

namespace ui {

// The outcome of fetching one page for a web view: its HTML, a redirect to follow, or a failure.
struct WebPageLoad {
    enum class Kind { Finished, Redirected, Failed };
    Kind kind = Kind::Finished;
    std::string html;         // Finished
    std::string redirectURL;  // Redirected
    WebError error;           // Failed

    // Fetches `request` and reports once through `done` on the calling thread's run loop. Returns a
    // function that abandons the fetch (after which `done` is not called).
    using Loader = std::function<std::function<void()>(const fnd::URLRequest& request,
                                                       std::function<void(const WebPageLoad&)> done)>;
};

}  // namespace ui
