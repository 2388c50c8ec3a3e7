// The readers of the own service's replies on the way into the program, each reached through its
// screen's own request over HTTP to a loopback server that answers with the input sealed as the
// service seals it:
//   0 the launch advertisement ("welcome.image": the picture fetched from the address it names
//     and stored with its page and its tracking addresses; then the next launch's impressions and
//     the settings' welcome page, opened with the stored picture and tapped). The server answers
//     the picture of the lab's reply, kPicturePath, with a picture of the bundle.
//   1 the connection screen's home items ("home.page": the items drawn with their icons, the first
//     one tapped)
//   2 the feedback form's answer ("user.comment")
// The container is emptied after each input.
//
// Input: the first byte picks the request; the rest is the reply.
#include "ReplyRoad.h"

#include "FeedbackViewController.h"
#include "MainViewController.h"
#include "WelcomeViewController.h"
#include "ZentravoViewController.h"

#include "Bundle.h"
#include "Driver.h"
#include "FileManager.h"
#include "Image.h"
#include "UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

using fuzz_support::ReplyRoad;

namespace {

constexpr const char* kPicturePath = "/image/640x1136/welcome.png";

// The settings' welcome page as it opens with the stored advertisement, tapped.
void openWelcomePage() {
    const fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    const auto picture = defaults.dataForKey("welcomeAd");
    if (!picture) return;
    auto page = std::make_shared<WelcomeViewController>();
    page->setWelcomeurl(defaults.stringForKey("welcomePageUrl"));
    page->setImage(ui::Image::withData(ui::Image::Bytes(picture->begin(), picture->end())));
    ReplyRoad::show(page);
    page->goToPage();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::optional<std::string> path = fnd::Bundle::main().pathForResource("Default", "png");
    const std::optional<std::string> picture = path ? fnd::FileManager::readFile(*path) : std::nullopt;
    if (!picture) __builtin_trap();
    ReplyRoad::shared().answerAt(kPicturePath, *picture);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    std::shared_ptr<MainViewController> root;
    std::shared_ptr<ZentravoViewController> connection;
    road.take(data, size,
              {[&] {
                   root = std::make_shared<MainViewController>();
                   root->getWelcomeAd();
                   road.finishExchanges();
                   road.spinWhile([&] { return root->pendingDownloads() != 0; });
                   root->tracksm_imp();
                   root->trackum_imp();
                   openWelcomePage();
               },
               [&] {
                   connection = std::make_shared<ZentravoViewController>();
                   ReplyRoad::show(connection);
                   ReplyRoad::draw();
                   road.finishExchanges();
                   road.spinWhile([&] { return connection->pendingDownloads() != 0; });
                   ReplyRoad::draw();
                   ui::Driver driver;
                   if (driver.exists("#home0")) driver.tap("#home0");
               },
               [] {
                   ReplyRoad::show(std::make_shared<FeedbackViewController>());
                   ui::Driver driver;
                   driver.typeInto("#feedText", "连接很快");
                   driver.tap("提交");
               }});
    ReplyRoad::draw();
    road.closePopups();
    root.reset();
    connection.reset();
    ReplyRoad::serveReady();
    ReplyRoad::forgetStoredState();
    return 0;
}
