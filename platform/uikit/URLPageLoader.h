#pragma once

#include "WebPageLoad.h"

namespace ui {

// The web page loader on fnd's URL loading (libcurl): http and https pages are fetched without
// following redirects, so that a web view asks its delegate about each redirect itself, and within
// the request's bounds (its maximum body length, its time without progress and the time left to the
// whole load, which the web view gives as its totalTimeoutInterval).
class URLPageLoader {
public:
    static WebPageLoad::Loader make();
};

}  // namespace ui
