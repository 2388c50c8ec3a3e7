#include "ReplyRoad.h"

#include "OwnNetwork.h"
#include "PrivateFolder.h"

#include "AccountConfigUtil.h"
#include "Capi.h"
#include "HttpUtil.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "PaymentService.h"

#include "Application.h"
#include "Base64.h"
#include "Bundle.h"
#include "Clock.h"
#include "CurlMulti.h"
#include "Cryptor.h"
#include "DiskFlush.h"
#include "Driver.h"
#include "DriverError.h"
#include "Md5.h"
#include "NavigationController.h"
#include "Paths.h"
#include "RunLoop.h"
#include "Settings.h"
#include "URLRequest.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "Window.h"

#include "HttpServer.h"
#include "LabCA.h"
#include "RsaIdentity.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>

namespace fuzz_support {

namespace {

constexpr std::string_view kTripleDesKey = "A1B2C3D4E5F60718293A4B5C";
constexpr std::uint8_t kTripleDesIv[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
constexpr std::uint8_t kOwnServiceIv[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                            0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sealed under the stamp of an envelope made now: virtual time moves only between exchanges.
std::string ownServiceSealed(const std::string& plain) {
    const std::int64_t stamp = static_cast<std::int64_t>(std::trunc(fnd::Clock::now() * 1000));
    const fnd::Md5::Digest key = fnd::Md5::digest(std::to_string(stamp));
    const sec::Result<sec::Bytes> cipher = sec::Cryptor::encrypt(sec::Cryptor::Algorithm::aes128, key, kOwnServiceIv, bytesOf(plain));
    if (!cipher) std::abort();
    return std::string(std::begin(kOwnServiceIv), std::end(kOwnServiceIv)) +
           std::string(cipher.value().begin(), cipher.value().end());
}

std::string paymentSealed(const std::string& plain) {
    const sec::Result<sec::Bytes> cipher =
        sec::Cryptor::encrypt(sec::Cryptor::Algorithm::tripleDes, bytesOf(kTripleDesKey), kTripleDesIv, bytesOf(plain));
    if (!cipher) std::abort();
    return fnd::Base64::encode(cipher.value());
}

}  // namespace

struct ReplyRoad::Impl {
    struct Reply {
        std::string body;
        int status = 200;
    };
    std::mutex mutex;
    Reply common;
    std::map<std::string, Reply> byPath;
    lab::HttpServer server{ReplyRoad::kPort};
    ui::WindowPtr window;
};

ReplyRoad& ReplyRoad::shared() {
    static ReplyRoad road;
    return road;
}

ReplyRoad::ReplyRoad() {
    // Before any thread starts: the server's are the first.
    enterOwnNetwork();
    impl_ = new Impl;
    fnd::Bundle::setMainPath(TIVORO_BUNDLE_DIR);
    fnd::Paths::setHome(privateFolder("reply_road_fuzz"));
    // Files the roads write in the container need no durability: no flush to disk, ever.
    fnd::DiskFlush::watchForTesting([](fnd::DiskFlush::Kind, int) { return fnd::DiskFlush::kLeaveOut; });
    fnd::UserDefaults::resetStandard();
    fnd::RunLoop::main();
    fnd::Clock::useVirtualTime(kNow);

    Impl& d = *impl_;
    // The server answers every input of the run and no one reads what it received.
    d.server.setRecording(false);
    d.server.setFallback([&d](const lab::RecordedRequest& request) {
        std::lock_guard lock(d.mutex);
        const auto own = d.byPath.find(request.path);
        Impl::Reply reply = own != d.byPath.end() ? own->second : d.common;
        if (request.path == Capi::kServicePath) reply.body = ownServiceSealed(reply.body);
        if (request.path.rfind(PaymentService::kPathPrefix, 0) == 0) reply.body = paymentSealed(reply.body);
        return lab::Answer::make(reply.status, std::move(reply.body), "text/plain");
    });
    const std::string base = d.server.baseUrl();
    const lab::RsaIdentity shopKey = lab::LabCA::shared().issueRsaIdentity("fuzz shop", 1024);
    const lab::RsaIdentity clientKey = lab::LabCA::shared().issueRsaIdentity("fuzz payment client", 1024);
    fnd::Settings::loadText(R"({"service": {"baseUrl": ")" + base + R"(", "hotline": "4008000000"},
        "payment": {"baseUrl": ")" + base + R"(", "tripleDESKey": ")" + std::string(kTripleDesKey) + R"(",
                    "tripleDESIV": "0123456789abcdef", "shopPrivateKey": ")" + shopKey.privateKeyBase64() + R"(",
                    "clientPublicKey": ")" + clientKey.publicKeyBase64() + R"("},
        "update": {"baseUrl": ")" + base + R"(", "host": "127.0.0.1", "downloadPageUrl": ")" + base + R"(/download"},
        "statistics": {"operator": {"baseUrl": ")" + base + R"("}, "client": {"baseUrl": ")" + base + R"("}},
        "operator": {"hotspotDatabase": {"baseUrl": ")" + base + R"("}, "passwordService": {"baseUrl": ")" + base + R"("},
                     "hotline": "10000"},
        "hotspot": {"timeCardServiceUrl": ")" + base + R"("},
        "kits": {"weibo": {"apiBaseUrl": ")" + base + R"(", "appKey": ")" + kWeiboKey + R"("},
                 "wechat": {"appId": ")" + kWeChatId + R"("}, "qq": {"appId": ")" + kQQId + R"("},
                 "paymentClient": {"installed": true, "resultKey": ")" + clientKey.privateKeyBase64() + R"(",
                                   "shopPublicKey": ")" + shopKey.publicKeyBase64() + R"("}},
        "realm": {"timeCard": "card.lab.example", "defaultMobile": "cdma.lab.example"},
        "tls": {"extraCAFile": ""}})");
    d.window = ui::Window::make();
    d.window->makeKeyAndVisible();

    // The server library builds statics of its own while it serves its first request, and they go
    // at exit before whatever was registered earlier: one request served now, and the server's stop
    // registered after it, leave no request being read against them at exit.
    (void)HttpUtil::create()->DoHttpRequestAndWait(fnd::URLRequest(base + "/"));
    std::atexit([] { shared().impl_->server.stop(); });
}

void ReplyRoad::answer(std::string body, int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->common = {std::move(body), status};
}

void ReplyRoad::answerAt(const std::string& path, std::string body, int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->byPath[path] = {std::move(body), status};
}

void ReplyRoad::take(const std::uint8_t* data, std::size_t size, std::initializer_list<Request> requests) {
    const bool picks = requests.size() > 1;
    if (picks && size == 0) return;
    const std::size_t skipped = picks ? 1 : 0;
    answer(std::string(reinterpret_cast<const char*>(data) + skipped, size - skipped));
    requests.begin()[picks ? data[0] % requests.size() : 0]();
    finishExchanges();
}

void ReplyRoad::finishExchanges() {
    fnd::CurlMulti& transfers = fnd::CurlMulti::current();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A reply may start further exchanges (pictures, a retry): they are served too.
    for (serveReady(); transfers.activeTransfers() != 0 && std::chrono::steady_clock::now() < deadline; serveReady())
        fnd::RunLoop::current().runOnce(0.01);
}

void ReplyRoad::show(std::shared_ptr<ui::ViewController> screen) {
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    ui::Application::sharedApplication().keyWindow()->setRootViewController(navigation);
    navigation->pushViewController(std::move(screen), false);
    serveReady();
}

void ReplyRoad::draw() {
    ui::Driver driver;
    (void)driver.screen();
    driver.settle();
}

void ReplyRoad::forgetStoredState() {
    // Files only: folders the program made once (the picture cache's, say) are not made again.
    for (const std::string& folder :
         {fnd::Paths::documents(), fnd::Paths::preferences(), fnd::Paths::caches(), fnd::Paths::applicationSupport()}) {
        std::error_code error;
        for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
            if (!entry->is_directory()) std::filesystem::remove(entry->path(), error);
        if (error) std::abort();
    }
    fnd::UserDefaults::resetStandard();
    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    InstanceObject::setBindPhoneString(std::nullopt);
}

void ReplyRoad::closePopups() {
    ui::Driver driver;
    for (int closed = 0; closed < 8 && driver.exists("确定"); ++closed) {
        try {
            driver.tap("确定");
        } catch (const ui::DriverError&) {
            break;
        }
    }
    // The pop-ups' closing animations end on the clock.
    fnd::Clock::advance(1);
    serveReady();
    ui::Application::sharedApplication().reset();
    impl_->window = ui::Window::make();
    impl_->window->makeKeyAndVisible();
}

void ReplyRoad::serveReady() {
    for (int served = 0; served < 1000 && fnd::RunLoop::current().runOnce(0); ++served) {
    }
}

void ReplyRoad::serveFor(double seconds) { fnd::RunLoop::current().runOnce(seconds); }

std::string ReplyRoad::document(const std::string& name) { return fnd::Paths::documentPath(name); }

}  // namespace fuzz_support

// The start of a target that uses the road and needs nothing more at its start; one that does
// defines its own, which makes the road first.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::ReplyRoad::shared();
    return 0;
}
