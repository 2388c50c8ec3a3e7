#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Clock.h"
#include "DownloadServer.h"
#include "LabCA.h"
#include "ManagementServer.h"
#include "ManagementServerReplies.h"
#include "Md5.h"
#include "Paths.h"
#include "Pelorus.h"
#include "Settings.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"
#include "protocol_test_support.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

using Replies = lab::ManagementServerReplies;

const char* const kDigestKey = "58203147";
const char* const kProfileId = "01-1000-000000000001-IOS-01";

// Records the controller's events as "<event>,<p1>,<p2>", progress reports apart.
struct EventLog {
    std::vector<std::string> events;
    std::vector<int> percents;
    std::vector<int> progressTypes;
    void* owner = nullptr;

    static void Notify(int event, int p1, int p2, void* owner)
    {
        auto* log = static_cast<EventLog*>(owner);
        log->owner = owner;
        if (event == 2) {
            log->percents.push_back(p1);
            log->progressTypes.push_back(p2);
            return;
        }
        log->events.push_back(std::to_string(event) + "," + std::to_string(p1) + "," + std::to_string(p2));
    }
};

using Events = std::vector<std::string>;

class UpgradeControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        fnd::Settings::loadText(R"({"tls":{"extraCAFile":")" + lab::LabCA::shared().caFile() + R"("}})");
        storage_ = fnd::Paths::documents() + "/UpgradePackage/";
        std::filesystem::create_directories(storage_);

        // Configured as the application does, plus the server address.
        controller_ = std::make_unique<CUpgradeController>();
        controller_->SetNotify(EventLog::Notify, &log_);
        controller_->SetUserName("UserName");
        controller_->SetMD5Key(kDigestKey);
        controller_->SetStoragePath(storage_);
        controller_->SetProfileID(kProfileId);
        controller_->SetUpgradeServer(management_.url());
    }
    void TearDown() override
    {
        controller_.reset();
        serveReady();
        management_.stop();
        downloads_.stop();
        fnd::Clock::useRealTime();
    }

    // Serves the run loop until `count` events (progress apart) have come, then what is ready.
    void waitForEvents(std::size_t count)
    {
        ASSERT_TRUE(spinUntil([&] { return log_.events.size() >= count; }))
            << testing::PrintToString(log_.events);
        serveReady();
    }
    std::string rulesUrl() const { return downloads_.url("/packages/wisprrules.dat?v=1001"); }

    test_support::TemporaryHome home_;
    std::string storage_;
    lab::ManagementServer management_;
    lab::DownloadServer downloads_;
    EventLog log_;
    std::unique_ptr<CUpgradeController> controller_;
};

TEST_F(UpgradeControllerTest, LogsInChecksTheConfigurationAndDownloadsANewerPackage)
{
    const std::string package = lab::DownloadServer::package(30000);
    management_.answer(1, Replies::login("0", "SESSION-1"));
    management_.answer(8, Replies::versionCheck("0", "1", downloads_.url("/packages/app.zip"), rulesUrl()));
    downloads_.servePackage(package);

    controller_->StartCheck(999, 1);
    waitForEvents(3);

    EXPECT_EQ(log_.events, (Events{"0,0,0", "0,0,0", "1,0,1"}));
    EXPECT_EQ(log_.owner, &log_);
    EXPECT_TRUE(risingToHundred(log_.percents));
    EXPECT_EQ(log_.progressTypes, std::vector<int>(log_.percents.size(), 1));
    EXPECT_EQ(controller_->GetDownloadFileName(), storage_ + "wisprrules.dat");
    EXPECT_EQ(controller_->GetCheckType(), 1);
    EXPECT_EQ(fileText(storage_ + "wisprrules.dat"), package);

    const auto requests = management_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].action, 1);
    EXPECT_EQ(requests[0].field("key"), fnd::Md5::hex(std::string(kDigestKey) + "UserName"));
    EXPECT_EQ(requests[0].field("uname"), "UserName");
    EXPECT_EQ(requests[1].action, 8);
    EXPECT_EQ(requests[1].fieldNames(), (std::vector<std::string>{"sessionid", "sid", "type", "uname"}));
    EXPECT_EQ(requests[1].field("sessionid"), "SESSION-1");
    EXPECT_EQ(requests[1].field("sid"), kProfileId);
    EXPECT_EQ(requests[1].field("type"), "1");
    ASSERT_EQ(downloads_.requests().size(), 1u);
    EXPECT_EQ(downloads_.requests()[0].target, "/packages/wisprrules.dat?v=1001");
}

TEST_F(UpgradeControllerTest, TheApplicationCheckTakesTheApplicationAddress)
{
    const std::string package = lab::DownloadServer::package(2000);
    management_.answer(1, Replies::login("0", "S"));
    management_.answer(8, Replies::versionCheck("0", "0", downloads_.url("/packages/app.zip"), rulesUrl()));
    downloads_.servePackage(package);

    controller_->StartCheck(-1, 0);
    waitForEvents(3);
    EXPECT_EQ(log_.events, (Events{"0,0,0", "0,0,0", "1,0,0"}));
    EXPECT_EQ(controller_->GetDownloadFileName(), storage_ + "app.zip");
    EXPECT_EQ(fileText(storage_ + "app.zip"), package);
    EXPECT_EQ(management_.requests().back().field("type"), "1") << "both kinds ask for the configuration version";
}

TEST_F(UpgradeControllerTest, NoDownloadWhenTheVersionIsCurrent)
{
    management_.answer(1, Replies::login("0", "S"));
    management_.answer(8, Replies::versionCheck("0", "1", "", rulesUrl()));
    controller_->StartCheck(1000, 1);
    waitForEvents(2);
    EXPECT_EQ(log_.events, (Events{"0,0,0", "0,1,0"}));
    EXPECT_FALSE(controller_->GetUpgradeFlag());
    EXPECT_EQ(downloads_.connectionCount(), 0u);
}

TEST_F(UpgradeControllerTest, LaterChecksSkipTheLogin)
{
    management_.answer(1, Replies::login("0", "S-ONCE"));
    management_.answer(8, Replies::versionCheck("0", "1", "", rulesUrl()));
    controller_->StartCheck(1000, 1);
    waitForEvents(2);

    management_.answer(8, Replies::versionCheck("0", "1", "", ""));
    controller_->StartCheck(1000, 1);
    waitForEvents(3);
    EXPECT_EQ(log_.events, (Events{"0,0,0", "0,1,0", "0,1,0"}));
    const auto requests = management_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].action, 8);
    EXPECT_EQ(requests[2].field("sessionid"), "S-ONCE");
}

TEST_F(UpgradeControllerTest, ACheckOfAnotherTypeOnlyLogsIn)
{
    management_.answer(1, Replies::login("0", "S"));
    controller_->StartCheck(1, 2);
    waitForEvents(1);
    EXPECT_EQ(log_.events, Events{"0,0,0"});
    controller_->StartCheck(1, 2);
    serveReady();
    EXPECT_EQ(management_.requests().size(), 1u);
}

struct BrokenReply {
    const char* name;
    int action;         // the request the broken reply answers
    std::string bytes;  // raw HTTP reply; empty: the server hangs up
    Events events;
};

// Printed as words in test listings and failures (never as a byte dump).
void PrintTo(const BrokenReply& c, std::ostream* os) { *os << c.name; }

class UpgradeBrokenReplyTest : public UpgradeControllerTest, public testing::WithParamInterface<BrokenReply> {};

TEST_P(UpgradeBrokenReplyTest, EndsTheCheckWithoutADownload)
{
    const BrokenReply& c = GetParam();
    if (c.action == 8) management_.answer(1, Replies::login("0", "S"));
    if (c.bytes.empty()) {
        management_.hangUp(c.action);
    } else {
        management_.answerRaw(c.action, c.bytes);
    }
    controller_->StartCheck(999, 1);
    waitForEvents(c.events.size());
    EXPECT_EQ(log_.events, c.events);
    EXPECT_EQ(downloads_.connectionCount(), 0u);
}

const std::string kVersionReply = Replies::versionCheck("0", "1", "", "http://127.0.0.1:1/pkg/wisprrules.dat");
const std::string kLoginReply = Replies::login("0", "S");

std::string cut(const std::string& bytes, std::size_t less)
{
    return bytes.substr(0, bytes.size() - less);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UpgradeBrokenReplyTest,
    testing::Values(
        BrokenReply{"LoginRefused", 1, Replies::http(200, Replies::login("-2", "S", "bad key")), {"-1,0,0"}},
        BrokenReply{"LoginWithPositiveCode", 1, Replies::http(200, Replies::login("4", "S", "locked")), {"-1,0,0"}},
        BrokenReply{"LoginMalformed", 1, Replies::http(200, "01<message><code>0</code>"), {"-1,0,0"}},
        BrokenReply{"LoginCutShort", 1, cut(Replies::http(200, kLoginReply), 20), {"-1,0,0"}},
        BrokenReply{"LoginNotFound", 1, Replies::http(404, "<html>no</html>"), {"-1,0,0"}},
        BrokenReply{"LoginHungUp", 1, "", {"-1,0,0"}},
        BrokenReply{"CheckMalformed", 8, Replies::http(200, "08<message><code>0</code><dataurl>x</message>"),
                    {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckCutShort", 8, cut(Replies::http(200, kVersionReply), 30), {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckServerError", 8, Replies::http(500, kVersionReply), {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckHungUp", 8, "", {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckAnsweredAsLogin", 8, Replies::http(200, kLoginReply), {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckWithoutCode", 8, Replies::http(200, Replies::document("08", {{"dataurl", "http://h/r.dat"}})),
                    {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckWithEmptyCode",
                    8,
                    Replies::http(200, Replies::document("08", {{"code", ""}, {"msg", "?"}, {"dataurl", "http://h/r"}})),
                    {"0,0,0", "-1,0,0"}},
        BrokenReply{"CheckRefusedByTheServer", 8,
                    Replies::http(200, Replies::versionCheck("3", "1", "", "http://h/pkg/wisprrules.dat")),
                    {"0,0,0", "0,1,0"}}),
    [](const testing::TestParamInfo<BrokenReply>& info) { return std::string(info.param.name); });

TEST_F(UpgradeControllerTest, ADownloadThatFailsEndsWithTheDownloadError)
{
    management_.answer(1, Replies::login("0", "S"));
    management_.answer(8, Replies::versionCheck("0", "1", "", rulesUrl()));
    downloads_.serveErrorPage(404, "<html><body>Not Found</body></html>");
    controller_->StartCheck(999, 1);
    waitForEvents(3);
    EXPECT_EQ(log_.events, (Events{"0,0,0", "0,0,0", "-1,-1,1"}));
    EXPECT_FALSE(fileExists(storage_ + "wisprrules.dat")) << "an error page is no package";
}

TEST_F(UpgradeControllerTest, APackageThatCannotBeStoredFailsTheCheck)
{
    controller_->SetStoragePath(fnd::Paths::documents() + "/Missing/");
    management_.answer(1, Replies::login("0", "S"));
    management_.answer(8, Replies::versionCheck("0", "1", "", rulesUrl()));
    controller_->StartCheck(999, 1);
    waitForEvents(2);
    EXPECT_EQ(log_.events, (Events{"0,0,0", "-1,0,0"}));
    EXPECT_EQ(downloads_.connectionCount(), 0u);
}

TEST_F(UpgradeControllerTest, NoEventsAndNoDownloadWithoutACallback)
{
    CUpgradeController silent;
    silent.SetUpgradeServer(management_.url());
    silent.SetStoragePath(storage_);
    management_.answer(1, Replies::login("0", "S"));
    management_.answer(8, Replies::versionCheck("0", "1", "", rulesUrl()));
    silent.StartCheck(999, 1);
    ASSERT_TRUE(spinUntil([&] { return management_.waitForAnswered(2, std::chrono::milliseconds(0)); }));
    serveReady();
    EXPECT_TRUE(log_.events.empty());
    EXPECT_EQ(downloads_.connectionCount(), 0u);
}

TEST(ManagementDigestKeyTest, TheDeploymentCarriesAKeyOfEightDigits)
{
    fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
    const std::string key = fnd::Settings::shared().stringOr("engine.managementDigestKey", "");
    EXPECT_EQ(key.size(), 8u);
    EXPECT_EQ(key.find_first_not_of("0123456789"), std::string::npos);
}

}  // namespace
}  // namespace engine_test
