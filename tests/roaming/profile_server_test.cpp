// The profile installer's local HTTP server: files under its folder, folder indexes, uploads,
// and nothing outside the folder.

#include "Application.h"
#include "BRQProfileHttpServer.h"
#include "Bundle.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "MyHTTPConnection.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "URLConnection.h"
#include "Value.h"
#include "wispr_lab_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace {

constexpr const char* kProfile = "<?xml version=\"1.0\"?><plist><dict><key>PayloadType</key></dict></plist>";

class ProfileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        roaming_login_test::loadLabSettings();
        root_ = home_.path("served");
        ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/docs"));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/Network_Profile.mobileconfig", kProfile));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/docs/a&b<c>.txt", "x"));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(home_.path("secret.txt"), "outside"));
        std::string error;
        ASSERT_TRUE(server_.start(root_, "Roam<er>", &error)) << error;
    }

    fnd::URLConnection::SynchronousResult get(const std::string& path) {
        return fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(url(path)));
    }

    fnd::URLConnection::SynchronousResult upload(const std::string& fileName, const std::string& bytes) {
        const std::string boundary = "----roamingboundary7MA4YWxk";
        fnd::URLRequest request(url("/"));
        request.setHTTPMethod("POST");
        request.setValueForHTTPHeaderField("multipart/form-data; boundary=" + boundary, "Content-Type");
        request.setHTTPBody("--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nSubmit\r\n--" + boundary + "--\r\n");
        return fnd::URLConnection::sendSynchronousRequest(request);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server_.port()) + path; }

    roaming_test::TemporaryHome home_;
    std::string root_;
    BRQProfileHttpServer server_;
};

TEST_F(ProfileServerTest, ServesAFileOfItsFolder) {
    const auto result = get("/Network_Profile.mobileconfig");
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(result.data, kProfile);
    EXPECT_EQ(result.response->valueForHTTPHeaderField("Content-Type").value_or(""), "application/x-apple-aspen-config");
}

TEST_F(ProfileServerTest, RefusesPathsOutsideItsFolder) {
    for (const char* path : {"/%2e%2e/secret.txt", "/docs/%2E%2E/%2e%2e/secret.txt", "/%2e%2e/", "/docs/..%2f..%2fsecret.txt"}) {
        SCOPED_TRACE(path);
        const auto result = get(path);
        ASSERT_TRUE(result.response.has_value());
        EXPECT_EQ(result.response->statusCode(), 403);
        EXPECT_EQ(result.data.find("outside"), std::string::npos);
    }
    std::filesystem::create_symlink(home_.path("secret.txt"), root_ + "/link.txt");
    EXPECT_EQ(get("/link.txt").response->statusCode(), 403);
    // Doubled separators stay inside the folder.
    EXPECT_EQ(get("//Network_Profile.mobileconfig").data, kProfile);
}

TEST_F(ProfileServerTest, IndexListsTheFolderWithEscapedNamesAndTheUploadForm) {
    const auto result = get("/docs/");
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->statusCode(), 200);
    const std::string& page = result.data;
    EXPECT_EQ(page.rfind("<html><head><title>Files from Roam&lt;er&gt;</title>", 0), 0u);
    EXPECT_NE(page.find("<a href=\"..\">..</a><br />\n"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"a%26b%3Cc%3E.txt\">a&amp;b&lt;c&gt;.txt</a>\t\t(     0.0 Kb, "), std::string::npos);
    EXPECT_EQ(page.find("<c>"), std::string::npos);
    EXPECT_NE(page.find("enctype=\"multipart/form-data\" name=\"form1\" id=\"form1\""), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 14), "</body></html>");

    const std::string top = get("/").data;
    EXPECT_NE(top.find("<a href=\"docs/\">docs/</a>"), std::string::npos);
}

TEST_F(ProfileServerTest, UploadKeepsTheLastNameComponentAndTheExactBytes) {
    std::atomic<int> uploaded = 0;
    fnd::NotificationCenter::defaultCenter().addObserver(this, MyHTTPConnection::kNewFileUploadedNotification, nullptr,
                                                         [&uploaded](const fnd::Notification&) { ++uploaded; });
    const std::string bytes = std::string("\0\r\n--binary\xff", 13) + "end";

    const auto result = upload("C:\\Users\\me\\upload.bin", bytes);
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(fnd::FileManager::readFile(root_ + "/upload.bin").value_or(""), bytes);

    upload("../../escape.bin", "e");
    EXPECT_TRUE(fnd::FileManager::exists(root_ + "/escape.bin"));
    EXPECT_FALSE(fnd::FileManager::exists(home_.path("escape.bin")));

    EXPECT_EQ(upload("..", "e").response->statusCode(), 500);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(uploaded.load(), 2);
}

TEST_F(ProfileServerTest, StopsAndStartsAgain) {
    server_.stop();
    EXPECT_FALSE(server_.isRunning());
    EXPECT_FALSE(get("/").response.has_value());
    ASSERT_TRUE(server_.start(root_, "again"));
    EXPECT_EQ(get("/Network_Profile.mobileconfig").data, kProfile);
}

class ProfileInstallTest : public roaming_login_test::GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        ui::Application::sharedApplication().reset();
    }
    void TearDown() override {
        GatewayFixture::TearDown();
        fnd::Bundle::setMainPath(TIVORO_BUNDLE_DIR);
        ui::Application::sharedApplication().reset();
    }
};

TEST_F(ProfileInstallTest, DefaultProfileIsOpenedFromTheBundleOnTheLocalServer) {
    const std::string bundle = home_.path("bundle");
    ASSERT_TRUE(fnd::FileManager::createDirectories(bundle));
    ASSERT_TRUE(fnd::FileManager::writeAtomically(bundle + "/Network_Profile.mobileconfig", kProfile));
    fnd::Bundle::setMainPath(bundle);
    initialise();

    ASSERT_EQ(roaming_.installDefaultProfile(), 0);
    const std::string opened = ui::Application::sharedApplication().openedURLs().back();
    EXPECT_EQ(opened, "http://127.0.0.1:" + std::to_string(roaming_.profileServerPort()) + "/Network_Profile.mobileconfig");
    EXPECT_EQ(fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(opened)).data, kProfile);

    ASSERT_EQ(roaming_.moduleRelease(), 0);
    EXPECT_EQ(roaming_.profileServerPort(), 0);
}

TEST_F(ProfileInstallTest, RemoteProfileIsNamedAfterTheCustomer) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C", "profileServerHost": "profiles.example"}})");
    initialise();

    ASSERT_EQ(roaming_.installRemoteProfile(), 0);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(),
              "https://profiles.example/t/iphone/Network_Profile_VLT00023.mobileconfig");

    const std::set<std::string> schemes = ui::Application::sharedApplication().openableSchemes();
    ui::Application::sharedApplication().setOpenableSchemes({});
    EXPECT_EQ(roaming_.installRemoteProfile(), BriscaResultCode::GeneralFailure);
    ui::Application::sharedApplication().setOpenableSchemes(schemes);
}

TEST_F(ProfileInstallTest, WithoutAProfileServerHostNothingIsOpened) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    initialise();
    const std::size_t opened = ui::Application::sharedApplication().openedURLs().size();

    EXPECT_EQ(roaming_.installRemoteProfile(), BriscaResultCode::GeneralFailure);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().size(), opened);
    EXPECT_NE(fnd::FileManager::readFile(home_.path("roaming.log")).value_or("").find("profile server host is not set"),
              std::string::npos);
}

}  // namespace
