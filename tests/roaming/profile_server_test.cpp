// The profile installer's local HTTP server: files under its folder, folder indexes, uploads,
// and nothing outside the folder.

#include "Application.h"
#include "BRQProfileHttpServer.h"
#include "Bundle.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "LoopSpin.h"
#include "MyHTTPConnection.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "URLConnection.h"
#include "Value.h"
#include "wispr_lab_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A plain TCP connection to the server, for requests the URL loader does not make (a body of
// unannounced length, a head without its body).
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // A server that stops reading without closing fails the test instead of holding it.
        const timeval limit{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server no longer takes what is sent.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // Sends one byte if the server still takes it, without waiting.
    void sendByte(char byte) { (void)::send(fd_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }

    // Whether the server has closed the connection (what it answered before is read and dropped).
    bool closedByServer() {
        char buffer[512];
        for (;;) {
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count > 0) continue;
            return count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
    }

    int descriptor() const { return fd_; }

    // The status line of the reply.
    std::string statusLine() {
        std::string reply;
        char buffer[512];
        while (reply.find("\r\n") == std::string::npos) {
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(count));
        }
        return reply.substr(0, reply.find("\r\n"));
    }

private:
    int fd_;
};

// Peers that each send a request's beginning and then trickle it on, a byte at a time and never
// to its end: every other one is still in its head, the rest in the body of an upload named after
// a file the server serves. Nothing of the server is waited for but through these sockets.
class TricklingPeers {
public:
    TricklingPeers(int port, int count) {
        for (int i = 0; i < count; ++i) {
            peers_.push_back(std::make_unique<RawConnection>(port));
            const bool inTheHead = i % 2 == 0;
            EXPECT_TRUE(peers_.back()->send(
                inTheHead ? std::string("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")
                          : std::string("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                                        "Content-Length: 100000\r\n\r\n--b\r\nContent-Disposition: form-data; name=\"file\"; "
                                        "filename=\"wisprrules.dat\"\r\n\r\n")));
        }
    }

    // Sends one byte more to each peer the server has not closed, then waits a moment (a tenth of a
    // second at most) for the server to close one.
    void trickle() {
        std::vector<pollfd> open;
        for (const auto& peer : peers_) {
            if (peer->closedByServer()) continue;
            peer->sendByte('a');
            open.push_back({peer->descriptor(), POLLIN | POLLRDHUP, 0});
        }
        if (!open.empty()) ::poll(open.data(), open.size(), 100);
    }

    // How many the server has closed.
    std::size_t closed() {
        std::size_t count = 0;
        for (const auto& peer : peers_) count += peer->closedByServer();
        return count;
    }

    std::size_t size() const { return peers_.size(); }

private:
    std::vector<std::unique_ptr<RawConnection>> peers_;
};

// `bytes` as one chunk of a chunked body.
std::string chunkOf(const std::string& bytes) {
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", bytes.size());
    return length + bytes + "\r\n";
}

constexpr const char* kProfile = "<?xml version=\"1.0\"?><plist><dict><key>PayloadType</key></dict></plist>";

class ProfileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        roaming_login_test::loadLabSettings();
        root_ = home_.path("served");
        uploads_ = home_.path("uploads");
        ASSERT_TRUE(fnd::FileManager::createDirectories(root_ + "/docs"));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/Network_Profile.mobileconfig", kProfile));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/docs/a&b<c>.txt", "x"));
        ASSERT_TRUE(fnd::FileManager::writeAtomically(home_.path("secret.txt"), "outside"));
        start();
    }

    void start() {
        std::string error;
        ASSERT_TRUE(server_.start(root_, uploads_, "Roam<er>", &error)) << error;
    }

    // Names the temporaries of uploads left in the served folder or the folder of uploads.
    std::string uploadTemporariesLeft() const {
        std::string left;
        for (const std::string& folder : {root_, uploads_}) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                if (entry.path().filename().string().find(".upload-") != std::string::npos) left += entry.path().string() + " ";
        }
        return left;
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
    std::string uploads_;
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
    EXPECT_EQ(fnd::FileManager::readFile(uploads_ + "/upload.bin").value_or(""), bytes);
    EXPECT_EQ(std::filesystem::status(uploads_).permissions() & std::filesystem::perms::all, std::filesystem::perms(0700));

    upload("../../escape.bin", "e");
    EXPECT_TRUE(fnd::FileManager::exists(uploads_ + "/escape.bin"));
    EXPECT_FALSE(fnd::FileManager::exists(home_.path("escape.bin")));
    EXPECT_FALSE(fnd::FileManager::exists(root_ + "/escape.bin"));

    EXPECT_EQ(upload("..", "e").response->statusCode(), 500);
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(uploaded.load(), 2);
}

// An upload is written to a file of its own and renamed over its name: a link of that name (here
// to a file outside the folder) is replaced, not written through.
TEST_F(ProfileServerTest, AnUploadReplacesALinkOfItsNameInsteadOfWritingThroughIt) {
    ASSERT_TRUE(fnd::FileManager::createDirectories(uploads_));
    std::filesystem::create_symlink(home_.path("secret.txt"), uploads_ + "/escape.bin");
    const auto result = upload("escape.bin", "uploaded");
    ASSERT_TRUE(result.response.has_value());
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(fnd::FileManager::readFile(home_.path("secret.txt")).value_or(""), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink(uploads_ + "/escape.bin"));
    EXPECT_EQ(fnd::FileManager::readFile(uploads_ + "/escape.bin").value_or(""), "uploaded");
}

// Any local process may upload: a file named after one the server serves (the profile, or another
// file of the bundle) goes to the folder of uploads, and what is served stays as it was.
TEST_F(ProfileServerTest, AnUploadNamedAfterAServedFileLeavesItAsItIs) {
    ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/deployment.json", "{\"served\": true}"));
    ASSERT_TRUE(fnd::FileManager::writeAtomically(root_ + "/wisprrules.dat", "served rules"));
    const std::pair<const char*, std::string> served[] = {
        {"Network_Profile.mobileconfig", kProfile}, {"deployment.json", "{\"served\": true}"}, {"wisprrules.dat", "served rules"}};
    for (const auto& [name, bytes] : served) {
        SCOPED_TRACE(name);
        const auto result = upload(name, "uploaded over it");
        ASSERT_TRUE(result.response.has_value());
        EXPECT_EQ(result.response->statusCode(), 200);
        EXPECT_EQ(fnd::FileManager::readFile(root_ + "/" + name).value_or(""), bytes);
        EXPECT_EQ(get(std::string("/") + name).data, bytes);
        EXPECT_EQ(fnd::FileManager::readFile(uploads_ + "/" + name).value_or(""), "uploaded over it");
    }
}

// Any local process may send to the server: a body past the bound is refused, announced or not,
// and what it began to store is removed.
TEST_F(ProfileServerTest, AnUploadPastItsBoundIsRefusedAndLeavesNothing) {
    {
        // Announced: refused before a byte of the body is read.
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                                    "Content-Length: " + std::to_string(MyHTTPConnection::kLargestBody + 1) + "\r\n\r\n"));
        EXPECT_EQ(connection.statusLine(), "HTTP/1.1 413 Payload Too Large");
    }
    {
        // Unannounced (chunked): taken up to the bound, then the server stops reading.
        RawConnection connection(server_.port());
        const std::string partHead = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n\r\n";
        bool taken = connection.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                                     "Transfer-Encoding: chunked\r\n\r\n") &&
                     connection.send(chunkOf(partHead));
        const std::string chunk = chunkOf(std::string(64 * 1024, 'x'));
        for (std::uint64_t sent = 0; taken && sent < 16 * MyHTTPConnection::kLargestBody; sent += 64 * 1024)
            taken = connection.send(chunk);
        // The server answered and closed the connection once past the bound, the upload dropped.
        EXPECT_FALSE(taken);
    }
    EXPECT_FALSE(fnd::FileManager::exists(root_ + "/big.bin"));
    EXPECT_FALSE(fnd::FileManager::exists(uploads_ + "/big.bin"));
    EXPECT_EQ(uploadTemporariesLeft(), "");
}

// Peers that trickle their requests a byte at a time, more than the server has workers, hold each
// a worker until its request's deadline and no longer: every one is closed, the profile is served
// again, and no upload they began is left. (A byte arrives well within the wait for the next one,
// so only the deadline ends them.)
TEST_F(ProfileServerTest, TricklingPeersHoldAWorkerOnlyUntilTheirRequestsDeadline) {
    server_.stop();
    server_.setRequestDeadline(std::chrono::milliseconds(500));
    start();
    TricklingPeers peers(server_.port(), 20);
    const bool allClosed = test_support::waitUntil([&] {
        peers.trickle();
        return peers.closed() == peers.size();
    });
    EXPECT_TRUE(allClosed) << peers.closed() << " of " << peers.size() << " closed";
    EXPECT_EQ(get("/Network_Profile.mobileconfig").data, kProfile);
    EXPECT_FALSE(fnd::FileManager::exists(uploads_ + "/wisprrules.dat"));
    EXPECT_EQ(uploadTemporariesLeft(), "");
}

// stop() ends the requests under way and waits for no peer, however long their deadline: here 20
// peers trickle (more than the server has workers) while it stops.
TEST_F(ProfileServerTest, StopEndsInBoundedTimeWhilePeersTrickle) {
    server_.stop();
    server_.setRequestDeadline(std::chrono::hours(1));
    start();
    TricklingPeers peers(server_.port(), 20);
    for (int round = 0; round < 3; ++round) peers.trickle();
    std::atomic<bool> stopped = false;
    std::thread stopping([&] {
        server_.stop();
        stopped = true;
    });
    const bool stoppedInTime = test_support::waitUntil([&] {
        peers.trickle();
        return stopped.load();
    });
    stopping.join();
    EXPECT_TRUE(stoppedInTime) << "stop() waited for the peers";
    EXPECT_FALSE(server_.isRunning());
    EXPECT_EQ(peers.closed(), peers.size());
    EXPECT_EQ(uploadTemporariesLeft(), "");
}

TEST_F(ProfileServerTest, StopsAndStartsAgain) {
    server_.stop();
    EXPECT_FALSE(server_.isRunning());
    EXPECT_FALSE(get("/").response.has_value());
    start();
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
