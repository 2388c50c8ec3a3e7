#pragma once

#include <string>

namespace fnd {
class URLError;
}

namespace ui {

// Why a web view's load failed: a domain, a code and a description (the phone's NSError as a web
// view reports it). Loading errors keep fnd::URLError's domain and codes (-999 a cancelled load,
// -1100 a local page that does not exist, -1102 a local file the web view may not read); the web
// view's own errors use "WebKitErrorDomain" (102: the frame load was interrupted, when the delegate
// refuses a redirect).
struct WebError {
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    static constexpr int kFrameLoadInterrupted = 102;
    static constexpr int kFileDoesNotExist = -1100;
    static constexpr int kNoPermissionsToReadFile = -1102;

    std::string domain;
    int code = 0;
    std::string description;

    static WebError fromURLError(const fnd::URLError& error);
    static WebError cancelled();
    static WebError frameLoadInterrupted();
};

}  // namespace ui
