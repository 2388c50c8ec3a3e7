// A host program as its author would write it from the engine's installed headers alone: it links
// the engine through its pkg-config file (or CMake package) and uses both public classes, waiting
// for their results as the headers say. It prints every result it gets, one line each, and exits
// with 0 when the engine answered as the road it drove should end.
//
//   host_program login RULES_FILE KEY_FILE PROFILE_ID SSID USER PASSWORD PROBE_URL LOG_FILE run-until|poll
//       logs on at the gateway, then off again through it
//   host_program login-from-a-thread RULES_FILE KEY_FILE PROFILE_ID SSID USER PASSWORD PROBE_URL LOG_FILE GO_ON
//       starts the login on a worker thread, which ends once the login form is posted, the login
//       waits for the gateway's answer and a writer has opened and closed the named pipe GO_ON (the
//       caller's word that the gateway holds the form); then destroys the engine on the main thread
//   host_program upgrade SERVER_URL DIGEST_KEY PROFILE_ID STORAGE_FOLDER DOWNLOAD_LIMIT LOG_FILE
//       checks for a newer configuration file and downloads it; exits with 0 when it arrived
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Pelorus.h>

namespace {

constexpr double kWaitSeconds = 60;

int usage()
{
    std::fprintf(stderr, "usage: host_program login RULES KEY_FILE PROFILE SSID USER PASSWORD PROBE LOG run-until|poll\n"
                         "       host_program login-from-a-thread RULES KEY_FILE PROFILE SSID USER PASSWORD PROBE LOG GO_ON\n"
                         "       host_program upgrade SERVER DIGEST_KEY PROFILE FOLDER LIMIT LOG\n");
    return 2;
}

// Records what the engine reports, and says it.
class Observer : public WISPrEngineObserver {
public:
    void OnConnect(int code) override { say("connect " + std::to_string(code)); }
    void OnDisconnect() override { say("disconnect"); }
    void OnLogin(int result, int wispr) override { say("login " + std::to_string(result) + " " + std::to_string(wispr)); }
    void OnLogoff(int code) override { say("logoff " + std::to_string(code)); }
    void OnError(int code) override { say("error " + std::to_string(code)); }

    std::vector<std::string> results;

private:
    void say(const std::string& result)
    {
        results.push_back(result);
        std::printf("%s\n", result.c_str());
        std::fflush(stdout);
    }
};

// Waits for `done` as the host's way of waiting says: the engine's own wait, or a poll() loop of
// the host's own around the engine's descriptor, for at most kWaitSeconds.
bool waitFor(const std::function<bool()>& done, bool ownLoop)
{
    if (!ownLoop) return Pelorus_RunUntil(done, kWaitSeconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kWaitSeconds));
    int timeout = -1;  // what the last Pelorus_Dispatch said; none before the first
    while (!done()) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{Pelorus_EventFd(), POLLIN, 0};
        // The host would watch its own descriptors here too.
        if (::poll(&watched, 1, timeout < 0 || timeout > left ? static_cast<int>(left) : timeout) < 0) return false;
        timeout = Pelorus_Dispatch();
    }
    return true;
}

std::string keyTableFrom(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

int logOnAndOff(const std::vector<std::string>& a)
{
    const std::string &rules = a[0], &keyFile = a[1], &profile = a[2], &ssid = a[3], &user = a[4],
                      &password = a[5], &probe = a[6], &log = a[7], &wait = a[8];
    if (wait != "run-until" && wait != "poll") return usage();
    const bool ownLoop = wait == "poll";

    SetEngineLogFile(log);
    // The console's lines on standard error too, where the test reads them.
    ShowEngineConsoleOnTerminal(true);
    Observer observer;
    NSWISPrEngine engine(&observer, WISPrEngineSettings{keyTableFrom(keyFile), probe});
    engine.SetPhonebook(rules, profile);
    std::printf("rules version %s, %s listed\n", engine.GetPhonebookVersion().c_str(),
                engine.IsWISPrSSID(ssid) ? "ssid" : "ssid not");
    if (!engine.Login(ssid, user, password)) {
        std::printf("login refused\n");
        return 1;
    }
    if (!waitFor([&] { return !observer.results.empty(); }, ownLoop)) {
        std::printf("no login result\n");
        return 1;
    }
    std::string logoffUrl;
    const bool knowsLogoff = engine.GetLogoffUrl(logoffUrl);
    std::printf("logoff address %s\n", knowsLogoff ? logoffUrl.c_str() : "(none)");

    engine.Logoff();
    if (!waitFor([&] { return observer.results.size() == 2; }, ownLoop)) {
        std::printf("no logoff result\n");
        return 1;
    }
    const bool asExpected = observer.results == std::vector<std::string>{"login 0 1", "logoff 0"} && knowsLogoff &&
                            !engine.IsRunning() && engine.GetExecuteState() == 6;
    return asExpected ? 0 : 1;
}

// Serves the calling thread's engine work until the login has posted its form and waits for the
// gateway: the engine is in its login step (state 2) and has nothing ready to do.
bool waitForPostedLogin(const NSWISPrEngine& engine)
{
    constexpr int kDoingLogin = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kWaitSeconds));
    for (;;) {
        const int due = Pelorus_Dispatch();
        if (engine.GetExecuteState() == kDoingLogin && due != 0) return true;
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd watched{Pelorus_EventFd(), POLLIN, 0};
        if (::poll(&watched, 1, due < 0 || due > left ? static_cast<int>(left) : due) < 0) return false;
    }
}

// Serves the calling thread's engine work on until `goOn` (a named pipe open for reading) has
// something to read, for at most kWaitSeconds.
bool serveUntilToldToGoOn(int goOn)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(kWaitSeconds));
    for (;;) {
        const int due = Pelorus_Dispatch();
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd watched[2] = {{Pelorus_EventFd(), POLLIN, 0}, {goOn, POLLIN, 0}};
        if (::poll(watched, 2, due < 0 || due > left ? static_cast<int>(left) : due) < 0) return false;
        if (watched[1].revents & POLLIN) return true;
    }
}

int logOnFromAThreadThatEnds(const std::vector<std::string>& a)
{
    const std::string &rules = a[0], &keyFile = a[1], &profile = a[2], &ssid = a[3], &user = a[4],
                      &password = a[5], &probe = a[6], &log = a[7], &goOnPipe = a[8];
    // Open before the login starts, so that the caller's writer finds a reader however early it comes.
    const int goOn = ::open(goOnPipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (goOn < 0) return usage();
    SetEngineLogFile(log);
    // The console's lines on standard error too, where the test reads them.
    ShowEngineConsoleOnTerminal(true);
    Observer observer;
    auto engine = std::make_unique<NSWISPrEngine>(&observer, WISPrEngineSettings{keyTableFrom(keyFile), probe});
    engine->SetPhonebook(rules, profile);
    bool posted = false;
    std::thread worker([&] {
        posted = engine->Login(ssid, user, password) && waitForPostedLogin(*engine) && serveUntilToldToGoOn(goOn);
    });
    worker.join();
    ::close(goOn);
    std::printf("%s, thread ended\n", posted ? "login posted" : "no login posted");
    std::fflush(stdout);
    // The worker's engine work ended with it: the engine goes on the main thread.
    engine.reset();
    std::printf("engine destroyed\n");
    return posted && observer.results.empty() ? 0 : 1;
}

// Records the upgrade controller's events ("event p1 p2"), progress apart.
struct UpgradeEvents {
    std::vector<std::string> events;
    int lastPercent = -1;

    static void Notify(int event, int p1, int p2, void* owner)
    {
        auto* self = static_cast<UpgradeEvents*>(owner);
        if (event == 2) {
            self->lastPercent = p1;
            return;
        }
        const std::string line = "event " + std::to_string(event) + " " + std::to_string(p1) + " " + std::to_string(p2);
        self->events.push_back(line);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    // A check ends with "no newer package", a failure, or the download's end.
    bool ended() const
    {
        if (events.empty()) return false;
        const std::string& last = events.back();
        return last == "event 0 1 0" || last.rfind("event -1", 0) == 0 || last.rfind("event 1", 0) == 0;
    }
};

int checkForUpgrade(const std::vector<std::string>& a)
{
    const std::string &server = a[0], &digestKey = a[1], &profile = a[2], &folder = a[3], &limit = a[4], &log = a[5];
    SetEngineLogFile(log);
    UpgradeEvents events;
    CUpgradeController upgrade;
    upgrade.SetNotify(UpgradeEvents::Notify, &events);
    upgrade.SetUpgradeServer(server);
    upgrade.SetMD5Key(digestKey);
    upgrade.SetUserName("UserName");
    upgrade.SetProfileID(profile);
    upgrade.SetStoragePath(folder);
    upgrade.SetDownloadLimit(std::strtoull(limit.c_str(), nullptr, 10));

    upgrade.StartCheck(-1, 1);
    if (!Pelorus_RunUntil([&] { return events.ended(); }, kWaitSeconds)) {
        std::printf("no end of the check\n");
        return 1;
    }
    std::printf("download %s, type %d, last progress %d\n", upgrade.GetDownloadFileName().c_str(),
                upgrade.GetCheckType(), events.lastPercent);
    return events.events.back() == "event 1 0 1" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 10 && arguments[0] == "login") return logOnAndOff({arguments.begin() + 1, arguments.end()});
    if (arguments.size() == 10 && arguments[0] == "login-from-a-thread")
        return logOnFromAThreadThatEnds({arguments.begin() + 1, arguments.end()});
    if (arguments.size() == 7 && arguments[0] == "upgrade") return checkForUpgrade({arguments.begin() + 1, arguments.end()});
    return usage();
}
