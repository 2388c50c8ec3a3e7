#include "HandOffs.h"

#include "Application.h"
#include "Popup.h"
#include "RunLoop.h"

namespace fuzz_support {

void cancelHandOffs() {
    ui::Application& application = ui::Application::sharedApplication();
    for (int closed = 0; closed < 16 && !application.popups().empty(); ++closed) {
        const ui::PopupPtr top = application.popups().back();
        top->pressButton(top->cancelButtonIndex());
    }
    for (int served = 0; served < 1000 && fnd::RunLoop::current().runOnce(0); ++served) {
    }
}

}  // namespace fuzz_support
