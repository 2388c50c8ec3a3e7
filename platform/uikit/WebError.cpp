#include "WebError.h"

#include "URLError.h"

namespace ui {

WebError WebError::fromURLError(const fnd::URLError& error) {
    return {error.domain(), error.code(), error.description()};
}

WebError WebError::cancelled() { return {fnd::URLError::kDomain, fnd::URLError::Cancelled, "cancelled"}; }

WebError WebError::frameLoadInterrupted() {
    return {kWebKitErrorDomain, kFrameLoadInterrupted, "Frame load interrupted"};
}

}  // namespace ui
