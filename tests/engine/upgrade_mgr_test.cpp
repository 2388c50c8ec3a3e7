#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CHashMap.h"
#include "CUpgradeMgr.h"
#include "Clock.h"
#include "DownloadServer.h"
#include "MUpgradeMgrObserver.h"
#include "Settings.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"
#include "protocol_test_support.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

void fill(CHashMap& table, const std::map<std::string, std::string>& values)
{
    for (const auto& [key, value] : values) table.Add(key, value);
}

// The upgrade manager's owner: records the reports with the type the manager passes on.
class UpgradeRecorder : public MUpgradeMgrObserver {
public:
    DownloadRecorder reports;

    void OnBeginDownload(int code) override { reports.OnBeginDownload(code); }
    void OnDownloadNotify(int percent, int type) override { reports.OnDownloadNotify(percent, type); }
    void OnDownloadCompleted(int type) override { reports.OnDownloadCompleted(type); }
    void OnDownloadError(int error, int type) override { reports.OnDownloadError(error, type); }
};

TEST(UpgradeMgrFileNameTest, IsTheLastSegmentOfTheAddressWhenItStaysInTheFolder)
{
    const struct {
        std::string address;
        std::string name;
    } cases[] = {
        {"http://h.example/pkg/rules.dat?v=2", "rules.dat"},
        {"http://h.example/pkg/app.zip", "app.zip"},
        {"http://h.example/a/b/c/wisprrules.dat?x=/y/z", "wisprrules.dat"},
        {"?v=1/name.dat", "name.dat"},  // a "?" in first place cuts nothing
        {"nofolder.zip", "temp.zip"},
        {"/rules.dat", "temp.zip"},
        {"", "temp.zip"},
        {"http://h.example/pkg/", "temp.zip"},
        {"http://h.example/pkg/..", "temp.zip"},
        {"http://h.example/pkg/.", "temp.zip"},
        {"http://h.example/pkg/..%2F..%2Fetc%2Fpasswd", "temp.zip"},
        {"http://h.example/pkg/a..b", "temp.zip"},
        {"http://h.example/pkg/..\\..\\evil.dll", "temp.zip"},
        {"http://h.example/pkg/name\twith\ttabs", "temp.zip"},
        {"http://h.example/pkg/%2e%2e", "%2e%2e"},  // not decoded: a plain name inside the folder
    };
    for (const auto& c : cases) EXPECT_EQ(CUpgradeMgr::LocalFileName(c.address), c.name) << c.address;
}

TEST(UpgradeVersionTest, EveryOfferedPackageCountsAsVersion1000)
{
    std::string version = "7";
    GetUpgradePackageVersion("", version);
    EXPECT_EQ(version, "7");
    GetUpgradePackageVersion("http://h/x.zip", version);
    EXPECT_EQ(version, "1000");

    const struct {
        TOperationState operation;
        std::map<std::string, std::string> reply;
        unsigned long current;
        bool newer;
    } cases[] = {
        {EUpgradeAppConfig, {{"code", "0"}, {"dataurl", "http://h/r.dat"}}, 999, true},
        {EUpgradeAppConfig, {{"code", "0"}, {"dataurl", "http://h/r.dat"}}, 1000, false},
        {EUpgradeAppConfig, {{"code", "0"}, {"appurl", "http://h/a.zip"}}, 0, false},
        {EUpgradeApp, {{"code", "0"}, {"appurl", "http://h/a.zip"}}, 0, true},
        {EUpgradeApp, {{"code", "0"}, {"appurl", "http://h/a.zip"}}, static_cast<unsigned long>(-1), false},
        {EUpgradeApp, {{"code", "1"}, {"appurl", "http://h/a.zip"}}, 0, false},
        {EUserLogin, {{"code", "0"}, {"appurl", "http://h/a.zip"}, {"dataurl", "http://h/r.dat"}}, 0, false},
    };
    for (const auto& c : cases) {
        CHashMap reply;
        fill(reply, c.reply);
        EXPECT_EQ(CheckVersionForUpgrade(c.operation, &reply, c.current), c.newer)
            << c.operation << " " << c.current << " " << testing::PrintToString(c.reply);
    }
    EXPECT_FALSE(CheckVersionForUpgrade(EUpgradeApp, nullptr, 0));
    std::string untouched = "x";
    EXPECT_FALSE(GetAppConfigVersion(untouched, "/any/path"));
    EXPECT_EQ(untouched, "x");
}

class UpgradeMgrTest : public testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        fnd::Settings::loadText("{}");
        folder_ = home_.root() + "/Documents/UpgradePackage/";
        std::filesystem::create_directories(folder_);
        manager_ = std::make_unique<CUpgradeMgr>(owner_);
        manager_->SetAppPath(folder_);
    }
    void TearDown() override
    {
        manager_.reset();
        serveReady();
        server_.stop();
        fnd::Clock::useRealTime();
    }

    test_support::TemporaryHome home_;
    std::string folder_;
    lab::DownloadServer server_;
    UpgradeRecorder owner_;
    std::unique_ptr<CUpgradeMgr> manager_;
};

TEST_F(UpgradeMgrTest, DownloadsTheAddressOfTheCheckTypeAndPassesTheTypeOn)
{
    const std::string package = lab::DownloadServer::package(3000);
    server_.servePackage(package);
    CHashMap reply;
    fill(reply, {{"code", "0"}, {"type", "2"}, {"appurl", server_.url("/app/app.zip")},
                 {"dataurl", server_.url("/pkg/rules.dat?v=2")}});

    ASSERT_TRUE(manager_->ProcessUpgradeMsg(1, &reply, 999));
    ASSERT_TRUE(spinUntil([&] { return owner_.reports.ended(); }));

    EXPECT_EQ(owner_.reports.milestones(), (std::vector<std::string>{"begin:0", "completed:1"}));
    for (const std::string& e : owner_.reports.events) {
        if (e.rfind("progress:", 0) == 0) {
            EXPECT_EQ(e.substr(e.rfind(':')), ":1") << e;
        }
    }
    EXPECT_EQ(manager_->GetDownloadFile(), folder_ + "rules.dat");
    EXPECT_EQ(fileText(folder_ + "rules.dat"), package);
    EXPECT_EQ(server_.requests().at(0).target, "/pkg/rules.dat?v=2") << "the request keeps the query";
    EXPECT_EQ(manager_->GetUpgradeType(), 1);
    EXPECT_EQ(manager_->GetUpgradeFlag(), 2);
}

TEST_F(UpgradeMgrTest, AFailedDownloadReachesTheOwnerWithTheCheckType)
{
    server_.serveErrorPage(404, "<html>gone</html>");
    CHashMap reply;
    fill(reply, {{"code", "0"}, {"appurl", server_.url("/app/app.zip")}});
    ASSERT_TRUE(manager_->ProcessUpgradeMsg(0, &reply, 0));
    ASSERT_TRUE(spinUntil([&] { return owner_.reports.ended(); }));
    EXPECT_EQ(owner_.reports.milestones(), (std::vector<std::string>{"begin:0", "error:-1:0"}));
    EXPECT_FALSE(fileExists(folder_ + "app.zip"));
}

TEST_F(UpgradeMgrTest, RefusesRepliesWhoseCodeIsNotExactlyZeroAndStartsNothing)
{
    for (const char* code : {"00", "", "1", " 0"}) {
        CHashMap reply;
        fill(reply, {{"code", code}, {"dataurl", server_.url("/pkg/rules.dat")}});
        EXPECT_FALSE(manager_->ProcessUpgradeMsg(1, &reply, 0)) << "[" << code << "]";
    }
    CHashMap withoutCode;
    fill(withoutCode, {{"dataurl", server_.url("/pkg/rules.dat")}});
    EXPECT_FALSE(manager_->ProcessUpgradeMsg(1, &withoutCode, 0));
    EXPECT_FALSE(manager_->ProcessUpgradeMsg(1, nullptr, 0));
    serveReady();
    EXPECT_EQ(server_.connectionCount(), 0u);
    EXPECT_TRUE(owner_.reports.events.empty());
}

TEST_F(UpgradeMgrTest, ADownloadThatCannotStartIsRefused)
{
    CHashMap reply;
    fill(reply, {{"code", "0"}, {"appurl", server_.url("/app/app.zip")}, {"dataurl", server_.url("/r.dat")}});
    EXPECT_FALSE(manager_->ProcessUpgradeMsg(2, &reply, 0)) << "type 2 names no address";

    manager_->SetAppPath(home_.root() + "/no/such/folder/");
    EXPECT_FALSE(manager_->ProcessUpgradeMsg(1, &reply, 0));
    serveReady();
    EXPECT_EQ(server_.connectionCount(), 0u);
    EXPECT_TRUE(owner_.reports.events.empty());
}

TEST_F(UpgradeMgrTest, AServerChosenNameNeverLeavesTheStorageFolder)
{
    const std::string package = lab::DownloadServer::package(100);
    server_.servePackage(package);
    ASSERT_TRUE(manager_->ProcessUpgradeMsg(1, 0, server_.url("/pkg/..%2F..%2Fescape.dat"), 0));
    ASSERT_TRUE(spinUntil([&] { return owner_.reports.ended(); }));
    EXPECT_EQ(manager_->GetDownloadFile(), folder_ + "temp.zip");
    EXPECT_EQ(fileText(folder_ + "temp.zip"), package);
}

}  // namespace
}  // namespace engine_test
