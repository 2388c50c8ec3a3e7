#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CFileDownload.h"
#include "Clock.h"
#include "DownloadServer.h"
#include "LabCA.h"
#include "Settings.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"
#include "protocol_test_support.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

class FileDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        fnd::Settings::loadText(R"({"tls":{"extraCAFile":")" + lab::LabCA::shared().caFile() + R"("}})");
        download_ = std::make_unique<CFileDownload>(recorder_);
    }
    void TearDown() override
    {
        download_.reset();
        serveReady();
        server_.stop();
        fnd::Clock::useRealTime();
    }

    // Downloads `path` of the server into `file` and serves the run loop until the end.
    void downloadToEnd(const std::string& path, const std::string& file)
    {
        ASSERT_EQ(download_->StartDownloadFile(server_.url(path), file), 0);
        ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }, std::chrono::milliseconds(100000)));
        EXPECT_FALSE(download_->IsRunning());
    }

    test_support::TemporaryHome home_;
    lab::DownloadServer server_;
    DownloadRecorder recorder_;
    std::unique_ptr<CFileDownload> download_;
};

TEST_F(FileDownloadTest, WritesThePackageWithPercentProgress)
{
    const std::string package = lab::DownloadServer::package(20000);
    server_.servePackage(package);
    const std::string file = home_.path("pkg.zip");
    downloadToEnd("/pkg/pkg.zip?v=3", file);

    EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "completed:0"}));
    EXPECT_TRUE(risingToHundred(recorder_.percents));
    EXPECT_GT(recorder_.percents.size(), 1u) << "the body arrives in pieces of at most 1023 bytes";
    EXPECT_EQ(fileText(file), package);
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0].method, "GET");
    EXPECT_EQ(server_.requests()[0].target, "/pkg/pkg.zip?v=3");
}

TEST_F(FileDownloadTest, WithoutContentLengthThePackageIsWrittenWithoutProgress)
{
    const std::string package = lab::DownloadServer::package(5000);
    server_.servePackage(package, false);
    const std::string file = home_.path("rules.dat");
    downloadToEnd("/rules.dat", file);

    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"begin:0", "completed:0"}));
    EXPECT_EQ(fileText(file), package);
}

TEST_F(FileDownloadTest, AnEmptyPackageWithItsLengthCompletes)
{
    server_.servePackage("");
    const std::string file = home_.path("empty.dat");
    downloadToEnd("/empty.dat", file);
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"begin:0", "completed:0"}));
    EXPECT_TRUE(fileExists(file));
}

TEST_F(FileDownloadTest, BrokenTransfersFailAndLeaveNoFile)
{
    const std::string package = lab::DownloadServer::package(3000);
    const struct {
        const char* name;
        std::function<void(lab::DownloadServer&)> script;
    } cases[] = {
        {"error page", [](lab::DownloadServer& s) { s.serveErrorPage(404, "<html>Not here</html>"); }},
        {"server error page", [](lab::DownloadServer& s) { s.serveErrorPage(500, std::string(4000, 'e')); }},
        {"cut short", [&](lab::DownloadServer& s) { s.serveCutShort(package, package.size() + 500); }},
        {"hung up", [](lab::DownloadServer& s) { s.hold(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        recorder_.percents.clear();
        c.script(server_);
        const std::size_t connection = server_.connectionCount() + 1;
        const std::string file = home_.path("broken.zip");
        ASSERT_EQ(download_->StartDownloadFile(server_.url("/broken.zip"), file), 0);
        ASSERT_TRUE(spinUntil([&] { return server_.waitForRequests(connection, std::chrono::milliseconds(0)); }));
        server_.release();
        ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }));
        EXPECT_EQ(recorder_.events.back(), "error:-1:0");
        EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "error:-1:0"), 1);
        EXPECT_FALSE(fileExists(file));
        EXPECT_FALSE(download_->IsRunning());
        for (int percent : recorder_.percents) EXPECT_LT(percent, 100);
    }
}

TEST_F(FileDownloadTest, ProgressOfAPackageOver43MegabytesDoesNotOverflow)
{
    // 100 times the received count passes 2^32 after 42,949,673 bytes.
    const std::string package = lab::DownloadServer::package(44'000'000);
    server_.servePackage(package);
    const std::string file = home_.path("large.zip");
    downloadToEnd("/large.zip", file);

    EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "completed:0"}));
    EXPECT_TRUE(risingToHundred(recorder_.percents));
    EXPECT_EQ(fileText(file).size(), package.size());
}

TEST_F(FileDownloadTest, AnAnnouncedLengthBeyond32BitsIsKeptWhole)
{
    // 2^32 + 1000: cut to 32 bits it would read as 1000 and the reports would pass 100.
    server_.serveCutShort(lab::DownloadServer::package(5000), 4'294'968'296ull);
    download_->SetLimit(5'000'000'000ull);  // a limit that lets the announced length pass
    const std::string file = home_.path("huge.zip");
    downloadToEnd("/huge.zip", file);
    ASSERT_FALSE(recorder_.percents.empty());
    for (int percent : recorder_.percents) EXPECT_EQ(percent, 0);
    EXPECT_EQ(recorder_.events.back(), "error:-1:0");
}

TEST_F(FileDownloadTest, ABodyPastTheLimitFailsAndLeavesNoFile)
{
    const std::string package = lab::DownloadServer::package(10000);
    const struct {
        const char* name;
        bool announced;
        std::uint64_t limit;
        bool completes;
    } cases[] = {
        {"announced, over the limit", true, 9999, false},
        {"unannounced, over the limit", false, 9999, false},
        {"announced, at the limit", true, 10000, true},
        {"unannounced, at the limit", false, 10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.events.clear();
        recorder_.percents.clear();
        server_.servePackage(package, c.announced);
        download_->SetLimit(c.limit);
        const std::string file = home_.path("limited.zip");
        downloadToEnd("/limited.zip", file);
        if (c.completes) {
            EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "completed:0"}));
            EXPECT_EQ(fileText(file), package);
        } else {
            EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "error:-1:0"}));
            EXPECT_FALSE(fileExists(file));
        }
        std::filesystem::remove(file);
    }
}

TEST_F(FileDownloadTest, BytesPastTheAnnouncedLengthAreNotWritten)
{
    const std::string package = lab::DownloadServer::package(2000);
    server_.serveCutShort(package + "EXTRA BYTES", package.size());
    const std::string file = home_.path("exact.zip");
    downloadToEnd("/exact.zip", file);
    EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "completed:0"}));
    EXPECT_EQ(fileText(file), package);
    EXPECT_EQ(recorder_.percents.back(), 100);
}

TEST_F(FileDownloadTest, ASecondDownloadReplacesTheFirstAndWritesItsOwnFile)
{
    server_.hold();
    const std::string first = home_.path("first.zip");
    ASSERT_EQ(download_->StartDownloadFile(server_.url("/first.zip"), first), 0);
    ASSERT_TRUE(spinUntil([&] { return server_.waitForRequests(1, std::chrono::milliseconds(0)); }));

    const std::string package = lab::DownloadServer::package(4000);
    server_.servePackage(package);
    const std::string second = home_.path("second.zip");
    downloadToEnd("/second.zip", second);
    server_.release();

    EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "begin:0", "completed:0"}));
    EXPECT_EQ(fileText(second), package);
    EXPECT_FALSE(fileExists(first)) << "the abandoned transfer leaves no partial file";
}

TEST_F(FileDownloadTest, ALocalFileThatCannotBeCreatedRefusesTheStartUnreported)
{
    EXPECT_EQ(download_->StartDownloadFile(server_.url("/x.zip"), home_.path("missing/folder/x.zip")), -1);
    EXPECT_EQ(download_->StartDownloadFile(server_.url("/x.zip"), home_.root() + "/"), -1);
    serveReady();
    EXPECT_TRUE(recorder_.events.empty());
    EXPECT_FALSE(download_->IsRunning());
    EXPECT_EQ(server_.connectionCount(), 0u);
}

TEST_F(FileDownloadTest, AnAddressThatCannotBeFetchedRefusesTheStartAndLeavesNoFile)
{
    const std::string file = home_.path("x.zip");
    for (const char* address : {"", "ftp://127.0.0.1/x.zip", "x.zip"}) {
        EXPECT_EQ(download_->StartDownloadFile(address, file), -1) << address;
        EXPECT_FALSE(fileExists(file)) << address;
    }
    EXPECT_FALSE(download_->IsRunning());
}

TEST_F(FileDownloadTest, AStoppedDownloaderRemovesThePartialFileAndStartsNoMore)
{
    server_.hold();
    const std::string file = home_.path("stopped.zip");
    ASSERT_EQ(download_->StartDownloadFile(server_.url("/stopped.zip"), file), 0);
    ASSERT_TRUE(spinUntil([&] { return server_.waitForRequests(1, std::chrono::milliseconds(0)); }));
    EXPECT_EQ(download_->StopDownload(), 0);
    server_.release();
    serveReady();

    EXPECT_FALSE(download_->IsRunning());
    EXPECT_FALSE(fileExists(file));
    // A start after the stop is refused and reported as a failed download, at once.
    EXPECT_EQ(download_->StartDownloadFile(server_.url("/again.zip"), home_.path("again.zip")), -1);
    EXPECT_EQ(recorder_.milestones(), (std::vector<std::string>{"begin:0", "error:-1:0"}));
    EXPECT_FALSE(fileExists(home_.path("again.zip")));
    EXPECT_EQ(server_.connectionCount(), 1u);
}

TEST(FileDownloadTlsTest, FetchesFromAServerWithATrustedCertificate)
{
    test_support::TemporaryHome home;
    fnd::RunLoop::main();
    ignoreBrokenPipes();
    fnd::Settings::loadText(R"({"tls":{"extraCAFile":")" + lab::LabCA::shared().caFile() + R"("}})");
    lab::DownloadServer server(lab::LabCA::shared().validLeaf());
    DownloadRecorder recorder;
    const std::string package = lab::DownloadServer::package(6000);
    server.servePackage(package);
    {
        CFileDownload download(recorder);
        ASSERT_EQ(download.StartDownloadFile(server.url("/secure.zip"), home.path("secure.zip")), 0);
        ASSERT_TRUE(spinUntil([&] { return recorder.ended(); }));
    }
    EXPECT_EQ(recorder.milestones(), (std::vector<std::string>{"begin:0", "completed:0"}));
    EXPECT_EQ(fileText(home.path("secure.zip")), package);
    serveReady();
    server.stop();
}

}  // namespace
}  // namespace engine_test
