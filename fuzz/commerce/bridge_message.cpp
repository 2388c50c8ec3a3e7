// The activity page's bridge: a page on an allowed host sends "zivuduzade:" and a message that the
// screen decodes twice (percent encoding) and reads as a JSON object ("account" and "pwd",
// "phone", "sumpoints"), storing what it names. The screen shows a page of the allowed host; the
// input is what follows "zivuduzade:" in the address the page opens. The stores are emptied after
// each message.
#include "AccountConfigUtil.h"
#include "CreditsRuleViewController.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "PrivateFolder.h"

#include "Application.h"
#include "Clock.h"
#include "FileManager.h"
#include "NavigationController.h"
#include "Paths.h"
#include "RunLoop.h"
#include "Settings.h"
#include "UserDefaults.h"
#include "Window.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Live for the process (the window outlives no application).
ui::WindowPtr* window = nullptr;
CreditsRuleViewController* page = nullptr;

void serveReady() {
    for (int served = 0; served < 100 && fnd::RunLoop::current().runOnce(0); ++served) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Paths::setHome(fuzz_support::privateFolder("bridge_message_fuzz"));
    fnd::UserDefaults::resetStandard();
    fnd::RunLoop::main();
    fnd::Clock::useVirtualTime(1'700'000'000.0);
    fnd::Settings::loadText(R"({"activity": {"bridgeHosts": ["partner.example"]},
                                 "realm": {"timeCard": "card.lab.example", "defaultMobile": "cdma.lab.example"}})");
    window = new ui::WindowPtr(ui::Window::make());
    (*window)->makeKeyAndVisible();
    auto screen = std::make_shared<CreditsRuleViewController>();
    screen->setIsLocal(false);
    screen->setUrl(std::string("http://partner.example/activity.html"));
    (*window)->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    page = screen.get();
    serveReady();
    if (!page->webview()->finishLoading("<html><head><title>活动</title></head><body></body></html>")) std::abort();
    serveReady();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    page->webview()->clickLink("zivuduzade:" + std::string(reinterpret_cast<const char*>(data), size));
    serveReady();
    for (const std::string& path : {AccountConfigUtil::GetMutipleAccountFileName(), AccountConfigUtil::GetDataFileName(),
                                    LoginAccountUtil::GetLoginFileName()}) {
        if (fnd::FileManager::exists(path)) fnd::FileManager::remove(path);
    }
    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    InstanceObject::setBindPhoneString(std::nullopt);
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("lastPoints");
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey("cuidpoints");
    return 0;
}
