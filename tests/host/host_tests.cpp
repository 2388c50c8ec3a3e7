// The engine driven by a host program through its installed interface alone. The engine is
// installed from this build (cmake --install --component pelorus) into a temporary prefix, and
// host_program.cpp is built there with nothing but the installed headers and the flags pkg-config
// gives for the installed pelorus.pc. The host then logs on and off at a lab gateway and checks an
// upgrade against the lab's management server, in processes of its own; these tests read what it
// printed and what the lab saw.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BrokenPipes.h"
#include "DownloadServer.h"
#include "LabCA.h"
#include "ManagementServer.h"
#include "ManagementServerReplies.h"
#include "Md5.h"
#include "WisprGateway.h"

namespace {

namespace fs = std::filesystem;
using Replies = lab::ManagementServerReplies;

// The rules the host's gateway is listed in; the phone-book id 1000 is the profile's middle part.
const char* const kRules = R"(<?xml version="1.0" encoding="utf-8"?>
<rules version="2.4" ID="1000">
  <hotspot><ssid>Skarvent-Free</ssid><prefix>SKV/</prefix><suffix>@skarvent.roam</suffix></hotspot>
  <hotspot><ssid>Harbour Lounge</ssid></hotspot>
</rules>
)";
const char* const kProfileId = "01-1000-000000000001-IOS-01";
const char* const kDigestKey = "58203147";

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// `text` as one word for the shell.
std::string shellWord(const std::string& text)
{
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string joined(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + shellWord(word);
    return line;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `command` through the shell, its standard output and error kept apart in `scratch`.
Outcome run(const std::string& command, const std::string& scratch)
{
    const std::string out = scratch + "/out.txt";
    const std::string err = scratch + "/err.txt";
    const int raw = std::system((command + " >" + shellWord(out) + " 2>" + shellWord(err)).c_str());
    Outcome result;
    result.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = fileText(out);
    result.err = fileText(err);
    return result;
}

std::ostream& operator<<(std::ostream& os, const Outcome& r)
{
    return os << "status " << r.status << "\n--- standard output\n" << r.out << "--- standard error (end)\n"
              << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
}

// The engine installed from this build into a temporary prefix, with the host program built
// there. Made once for the test program and removed at its end.
class InstalledEngine {
public:
    static InstalledEngine& shared()
    {
        static InstalledEngine instance;
        return instance;
    }
    ~InstalledEngine()
    {
        std::error_code ignored;
        if (!prefix.empty()) fs::remove_all(prefix, ignored);
    }

    std::string prefix;
    std::string hostProgram;
    // What went wrong while installing or building; empty when both worked.
    std::string failure;

    std::string path(const std::string& relative) const { return prefix + "/" + relative; }
    std::string tool() const { return path(HOST_BINDIR "/pelorus-rules"); }
    // A fresh folder inside the prefix.
    std::string folder(const std::string& name) const
    {
        const std::string made = path("work/" + name);
        fs::create_directories(made);
        return made;
    }

private:
    InstalledEngine()
    {
        std::string pattern = (fs::temp_directory_path() / "pelorus-host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            failure = "no temporary folder";
            return;
        }
        prefix = pattern;
        const std::string scratch = folder("build");
        const Outcome installed =
            run(joined({HOST_CMAKE, "--install", HOST_BUILD_DIR, "--prefix", prefix, "--component", "pelorus"}), scratch);
        if (installed.status != 0) {
            failure = "cmake --install failed:\n" + installed.err;
            return;
        }
        const Outcome flags = run("PKG_CONFIG_PATH=" + shellWord(path(HOST_LIBDIR "/pkgconfig")) +
                                  " pkg-config --cflags --libs pelorus",
                              scratch);
        if (flags.status != 0) {
            failure = "pkg-config does not know the installed pelorus:\n" + flags.err;
            return;
        }
        hostProgram = path("bin-host/host_program");
        fs::create_directories(path("bin-host"));
        // Only the installed tree's headers and libraries: the flags pkg-config gave, nothing else.
        const Outcome built = run(std::string(HOST_CXX) + " -std=c++17 " + HOST_FLAGS + " " +
                                  shellWord(HOST_SOURCE_DIR "/host_program.cpp") + " -o " + shellWord(hostProgram) + " " +
                                  flags.out,
                              scratch);
        if (built.status != 0) failure = "the host program did not build:\n" + built.err;
    }
};

// Files under `root`, as paths relative to it.
std::set<std::string> filesUnder(const std::string& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

mode_t modeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class HostProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::ignoreBrokenPipes();
        ASSERT_EQ(engine_.failure, "");
    }

    // A rules file for the host, written by the installed tool; its path.
    std::string writeRules(const std::string& folder) const
    {
        writeText(folder + "/rules.xml", std::string(kRules) + std::string(300, ' '));
        std::string key;
        for (int i = 0; i < 256; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", (i * 53 + 7) & 0xFF);
            key += pair;
            if (i % 32 == 31) key += "\n";
        }
        writeText(folder + "/rules.key", key);
        const Outcome made = run(joined({engine_.tool(), "--key-file", folder + "/rules.key", folder + "/rules.xml",
                                     folder + "/wisprrules.dat"}),
                             folder);
        EXPECT_EQ(made.status, 0) << made;
        return folder + "/wisprrules.dat";
    }

    // The host's login and logoff at `gateway`, waiting as `wait` says ("run-until" or "poll"), with
    // `environment` ("NAME=value ...") set for it.
    Outcome logOnAndOff(const std::string& program, const std::string& folder, const std::string& wait,
                        const std::string& environment = "")
    {
        const std::string rules = writeRules(folder);
        return run(environment + " " +
                       joined({program, "login", rules, folder + "/rules.key", kProfileId, "Skarvent-Free", "alice",
                               "secret", gateway_.probeUrl(), folder + "/engine.log", wait}),
                   folder);
    }

    void expectLoggedOnAndOff(const Outcome& host, const std::string& folder)
    {
        EXPECT_EQ(host.status, 0) << host;
        EXPECT_EQ(host.out, "rules version 2.4, ssid listed\nlogin 0 1\nlogoff address " + gateway_.url("/logoff") +
                                "\nlogoff 0\n")
            << "standard output carries the host's lines only";
        std::vector<std::string> seen;
        for (const lab::WisprGatewayRequest& r : gateway_.requests()) seen.push_back(r.request.method + " " + r.request.path);
        EXPECT_EQ(seen, (std::vector<std::string>{"GET /", "POST /login", "GET /logoff"}));
        ASSERT_GE(gateway_.requests().size(), 2u);
        EXPECT_NE(gateway_.requests()[1].request.body.find("UserName=SKV%2Falice%40skarvent.roam"), std::string::npos)
            << gateway_.requests()[1].request.body;
        EXPECT_FALSE(gateway_.loggedIn());

        const std::string log = folder + "/engine.log";
        EXPECT_EQ(modeOf(log), 0600u) << "the log holds session addresses";
        EXPECT_NE(fileText(log).find("Request Completed:"), std::string::npos);
        EXPECT_NE(host.err.find("connect ok"), std::string::npos)
            << "the engine's console lines go to standard error where the host shows them there";
    }

    InstalledEngine& engine_ = InstalledEngine::shared();
    lab::WisprGateway gateway_{lab::LabCA::shared()};
};

TEST_F(HostProgramTest, TheInstalledTreeHoldsWhatAHostNeedsAndNothingPrivate)
{
    std::set<std::string> expected = {
        HOST_LIBDIR "/libpelorus.a",
        HOST_LIBDIR "/libpelorus-network.a",
        HOST_LIBDIR "/libpelorus-foundation.a",
        HOST_LIBDIR "/pkgconfig/pelorus.pc",
        HOST_LIBDIR "/cmake/Pelorus/PelorusConfig.cmake",
        HOST_LIBDIR "/cmake/Pelorus/PelorusConfigVersion.cmake",
        HOST_BINDIR "/pelorus-rules",
        HOST_DATAROOTDIR "/doc/pelorus/rules-file.txt",
    };
    for (const auto& header : fs::directory_iterator(HOST_ENGINE_INCLUDE_DIR))
        expected.insert(HOST_INCLUDEDIR "/pelorus/" + header.path().filename().string());
    std::set<std::string> installed;
    for (const std::string& file : filesUnder(engine_.prefix)) {
        if (file.rfind("work/", 0) != 0 && file.rfind("bin-host/", 0) != 0) installed.insert(file);
    }
    EXPECT_EQ(installed, expected);

    // Nothing a host reads names the build or source tree.
    for (const std::string& file : expected) {
        if (file.find(".a") != std::string::npos || file.find("pelorus-rules") != std::string::npos) continue;
        const std::string text = fileText(engine_.path(file));
        EXPECT_EQ(text.find(HOST_BUILD_DIR), std::string::npos) << file;
        EXPECT_EQ(text.find(HOST_SOURCE_DIR), std::string::npos) << file;
    }
}

// A host needs the development packages of the installed pelorus.pc's Requires and no others: the
// engine's XML reader (iksemel) and the runtime's TLS (OpenSSL). Every object of every installed
// archive links into a program with nothing but the flags pkg-config gives, so none of them calls
// into a library outside that list (a platform file the engine does not use, pulled in with one it
// does, would name its own libraries here).
TEST_F(HostProgramTest, TheInstalledEngineRequiresOnlyTheLibrariesItsArchivesCall)
{
    const std::string folder = engine_.folder("requires");
    const std::string pkgConfig = "PKG_CONFIG_PATH=" + shellWord(engine_.path(HOST_LIBDIR "/pkgconfig")) + " pkg-config ";
    const Outcome listed = run(pkgConfig + "--print-requires pelorus", folder);
    ASSERT_EQ(listed.status, 0) << listed;
    std::istringstream words(listed.out);
    const std::set<std::string> required{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    EXPECT_EQ(required, (std::set<std::string>{"iksemel", "openssl"}));

    std::vector<std::string> archives;
    for (const auto& entry : fs::directory_iterator(engine_.path(HOST_LIBDIR))) {
        if (entry.path().extension() == ".a") archives.push_back(entry.path().string());
    }
    ASSERT_FALSE(archives.empty());
    writeText(folder + "/main.cpp", "int main() { return 0; }\n");
    const Outcome linked = run(std::string(HOST_CXX) + " " + HOST_FLAGS + " " + shellWord(folder + "/main.cpp") + " -o " +
                                   shellWord(folder + "/every-object") + " -Wl,--whole-archive " + joined(archives) +
                                   " -Wl,--no-whole-archive $(" + pkgConfig + "--libs pelorus)",
                               folder);
    EXPECT_EQ(linked.status, 0) << linked;
}

TEST_F(HostProgramTest, TheRulesToolRefusesWhatTheEngineWouldNotRead)
{
    const std::string folder = engine_.folder("rules-tool");
    writeText(folder + "/short.key", "00ff");
    writeText(folder + "/other.xml", std::string("<other/>") + std::string(300, ' '));
    writeRules(folder);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"no key", {folder + "/rules.xml", folder + "/out.dat"}},
        {"short key", {"--key-file", folder + "/short.key", folder + "/rules.xml", folder + "/out.dat"}},
        {"not a rules document", {"--key-file", folder + "/rules.key", folder + "/other.xml", folder + "/out.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {engine_.tool()};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        const Outcome tool = run(joined(words), folder);
        EXPECT_NE(tool.status, 0) << tool;
        EXPECT_NE(tool.err.find("pelorus-rules"), std::string::npos) << tool;
        EXPECT_FALSE(fs::exists(folder + "/out.dat"));
    }
}

class HostWaiting : public HostProgramTest, public testing::WithParamInterface<std::string> {};

TEST_P(HostWaiting, LogsOnAndOffAtAGateway)
{
    const std::string folder = engine_.folder("login-" + GetParam());
    expectLoggedOnAndOff(logOnAndOff(engine_.hostProgram, folder, GetParam()), folder);
}

INSTANTIATE_TEST_SUITE_P(WaitingWith, HostWaiting, testing::Values("run-until", "poll"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param == "poll" ? std::string("ItsOwnPollLoop") : std::string("RunUntil");
                         });

// Over TLS the installed engine trusts the system's authorities alone, as OpenSSL finds them
// ($SSL_CERT_FILE here): no settings file of the application's names another.
TEST_F(HostProgramTest, LogsOnOverTlsTrustingTheSystemsAuthorities)
{
    gateway_.setLoginOverTls(true);
    const struct {
        const char* name;
        std::string environment;
        bool trusted;
        std::vector<std::string> requests;  // what the gateway sees
    } cases[] = {
        {"the lab CA in the system's certificate file", "SSL_CERT_FILE=" + shellWord(lab::LabCA::shared().caFile()), true,
         {"GET /", "POST /login", "GET /logoff"}},
        {"the system's own authorities", "", false, {"GET /"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = engine_.folder(std::string("tls-") + (c.trusted ? "trusted" : "untrusted"));
        const std::size_t earlier = gateway_.requests().size();
        const Outcome host = logOnAndOff(engine_.hostProgram, folder, "run-until", c.environment);
        if (c.trusted) {
            EXPECT_EQ(host.status, 0) << host;
            EXPECT_EQ(host.out, "rules version 2.4, ssid listed\nlogin 0 1\nlogoff address " +
                                    gateway_.url("/logoff", true) + "\nlogoff 0\n");
        } else {
            EXPECT_NE(host.status, 0) << host;
            EXPECT_EQ(host.out.find("login 0 "), std::string::npos) << host;
        }
        std::vector<std::string> seen;
        const std::vector<lab::WisprGatewayRequest> requests = gateway_.requests();
        for (std::size_t i = earlier; i < requests.size(); ++i)
            seen.push_back(requests[i].request.method + " " + requests[i].request.path);
        EXPECT_EQ(seen, c.requests);
        EXPECT_FALSE(gateway_.loggedIn());
    }
}

// A host may log on from a worker thread and destroy the engine on its main thread once that
// thread has ended, with the login's exchange still open: the engine closes its connection and
// reports nothing more. The thread ends only once the gateway holds the login form, told through a
// named pipe. (A host that hangs there is ended by `timeout`.)
TEST_F(HostProgramTest, AnEngineIsDestroyedOnTheMainThreadAfterItsLoginThreadEnded)
{
    const std::string folder = engine_.folder("login-thread-ended");
    gateway_.holdAnswers("/login");
    const std::string rules = writeRules(folder);
    const std::string goOn = folder + "/go-on";
    ASSERT_EQ(::mkfifo(goOn.c_str(), 0600), 0);
    // Once the form has come (or the wait is over), a word down the pipe lets the host's thread end;
    // a host that is gone or never opened it has no reader, and the open fails at once.
    std::thread teller([&] {
        gateway_.waitForRequests(2, std::chrono::seconds(60));
        const int fd = ::open(goOn.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        EXPECT_EQ(::write(fd, "\n", 1), 1);
        ::close(fd);
    });
    const Outcome host = run("timeout 60 " + joined({engine_.hostProgram, "login-from-a-thread", rules,
                                                     folder + "/rules.key", kProfileId, "Skarvent-Free", "alice",
                                                     "secret", gateway_.probeUrl(), folder + "/engine.log", goOn}),
                             folder);
    gateway_.releaseHeldAnswers();
    teller.join();
    EXPECT_EQ(host.status, 0) << host;
    EXPECT_EQ(host.out, "login posted, thread ended\nengine destroyed\n") << host;
    std::vector<std::string> seen;
    for (const lab::WisprGatewayRequest& r : gateway_.requests()) seen.push_back(r.request.method + " " + r.request.path);
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /", "POST /login"}));
}

TEST_F(HostProgramTest, AHostBuiltWithTheCMakePackageLogsOnAndOff)
{
    const std::string folder = engine_.folder("cmake-host");
    const Outcome configured = run(joined({HOST_CMAKE, "-S", HOST_SOURCE_DIR "/cmake_host", "-B", folder + "/build", "-G",
                                       HOST_GENERATOR, "-DCMAKE_PREFIX_PATH=" + engine_.prefix,
                                       "-DCMAKE_CXX_COMPILER=" HOST_CXX, "-DCMAKE_CXX_FLAGS=" HOST_FLAGS,
                                       "-DHOST_PROGRAM_SOURCE=" HOST_SOURCE_DIR "/host_program.cpp"}),
                               folder);
    ASSERT_EQ(configured.status, 0) << configured;
    const Outcome built = run(joined({HOST_CMAKE, "--build", folder + "/build"}), folder);
    ASSERT_EQ(built.status, 0) << built;
    expectLoggedOnAndOff(logOnAndOff(folder + "/build/host_program", folder, "run-until"), folder);
}

class HostUpgradeTest : public HostProgramTest {
protected:
    void TearDown() override
    {
        management_.stop();
        downloads_.stop();
    }

    // The host's check for a newer configuration file, downloads allowed `limit` bytes.
    Outcome checkForUpgrade(const std::string& folder, std::uint64_t limit)
    {
        management_.answer(1, Replies::login("0", "SESSION-7"));
        management_.answer(8, Replies::versionCheck("0", "1", "", downloads_.url("/packages/wisprrules.dat?v=1001")));
        fs::create_directories(folder + "/UpgradePackage");
        return run(joined({engine_.hostProgram, "upgrade", management_.url(), kDigestKey, kProfileId,
                           folder + "/UpgradePackage/", std::to_string(limit), folder + "/engine.log"}),
                   folder);
    }

    lab::ManagementServer management_;
    lab::DownloadServer downloads_;
};

TEST_F(HostUpgradeTest, ACheckLogsOnAtTheServerAndDownloadsTheNewerRulesFile)
{
    const std::string folder = engine_.folder("upgrade");
    const std::string package = lab::DownloadServer::package(20000);
    downloads_.servePackage(package);
    const Outcome host = checkForUpgrade(folder, 1'000'000);

    EXPECT_EQ(host.status, 0) << host;
    EXPECT_EQ(host.out, "event 0 0 0\nevent 0 0 0\nevent 1 0 1\ndownload " + folder +
                            "/UpgradePackage/wisprrules.dat, type 1, last progress 100\n");
    EXPECT_EQ(fileText(folder + "/UpgradePackage/wisprrules.dat"), package);
    const std::vector<lab::ManagementServerRequest> requests = management_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].action, 1);
    EXPECT_EQ(requests[0].field("key"), fnd::Md5::hex(std::string(kDigestKey) + "UserName"));
    EXPECT_EQ(requests[1].action, 8);
    EXPECT_EQ(requests[1].field("sessionid"), "SESSION-7");
    EXPECT_EQ(requests[1].field("sid"), kProfileId);
    EXPECT_EQ(modeOf(folder + "/engine.log"), 0600u);
}

TEST_F(HostUpgradeTest, ADownloadPastTheHostsLimitFailsAndLeavesNoFile)
{
    const std::string package = lab::DownloadServer::package(5000);
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "length announced" : "no length announced");
        const std::string folder = engine_.folder(announced ? "limit-announced" : "limit-unannounced");
        downloads_.servePackage(package, announced);
        const Outcome host = checkForUpgrade(folder, 4000);
        EXPECT_EQ(host.status, 1) << host;
        EXPECT_NE(host.out.find("event -1 -1 1\n"), std::string::npos) << host;
        EXPECT_FALSE(fs::exists(folder + "/UpgradePackage/wisprrules.dat"));
        EXPECT_NE(fileText(folder + "/engine.log").find("larger than the limit"), std::string::npos);
    }
}

}  // namespace
