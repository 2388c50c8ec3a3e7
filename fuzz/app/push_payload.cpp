// A remote notification's payload (JSON, as the push service delivers it and the shell's "push"
// takes it) handed to the running application: the application delegate reads the message
// ("aps" → "alert" → "body", or a plain text alert) and the page address ("url") and presents the
// pushed-message screen, which is closed again after each payload. The application is launched
// once against a loopback server that answers every request with an empty body.
#include "ReplyRoad.h"

#include "MainViewController.h"
#include "ZentravoAppDelegate.h"

#include "Application.h"
#include "Bundle.h"
#include "Json.h"
#include "UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using fuzz_support::ReplyRoad;

namespace {

// Lives for the process, as the application's does.
ZentravoAppDelegate* delegate = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReplyRoad& road = ReplyRoad::shared();
    road.answer("");
    fnd::UserDefaults::standardUserDefaults().setObject("version", fnd::Bundle::main().infoString("CFBundleShortVersionString"));
    delegate = new ZentravoAppDelegate();
    ui::Application& application = ui::Application::sharedApplication();
    application.setDelegate(delegate);
    application.launch(fnd::Value::dictionary());
    road.finishExchanges();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<fnd::Value> payload = fnd::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!payload) return 0;
    ui::Application::sharedApplication().receiveRemoteNotification(*payload);
    ReplyRoad::serveReady();
    MainViewController& root = *delegate->mainViewController();
    if (root.presentedViewController() != nullptr) root.dismissViewControllerAnimated(false);
    ReplyRoad::serveReady();
    return 0;
}
