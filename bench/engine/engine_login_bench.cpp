// Engine logins per second against the lab's WISPr gateway on loopback: each iteration is one
// whole login through NSWISPrEngine (probe, redirects as the probe style asks, login POST) and the
// logoff that makes the gateway ask for a login again. The engine's own log is written as in use:
// its console lines go to "console.log" in the container root (named in each row's label) and its
// lines are appended to Documents/WISPr_Engine.log. "requests_per_login" counts the gateway's
// requests per login and logoff.
//
// Its bare floor, "bare_ms": the same raw HTTP/1.0 exchanges, recorded from one engine login and
// logoff against the same gateway, replayed in order over fresh plain (or TLS) sockets with
// nothing else around them. Every iteration times one engine login and one replay, in turns (the
// engine first in one iteration, the replay first in the next), so that both meet the machine in
// the same moods; the row's time is the engine's alone. The ratio engine / bare is printed at the
// end of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "FloorRatio.h"
#include "RawHttpExchange.h"

#include "CRulesCipherKey.h"
#include "CWISPrRulesReader.h"
#include "DeploymentSettings.h"
#include "LabCA.h"
#include "Paths.h"
#include "Pelorus.h"
#include "RunLoop.h"
#include "Settings.h"
#include "WisprGateway.h"

namespace {

// Counts what the engine reports.
class CountingObserver : public WISPrEngineObserver {
public:
    int logins = 0;
    int logoffs = 0;
    int errors = 0;

    void OnConnect(int) override {}
    void OnDisconnect() override {}
    void OnLogin(int, int) override { ++logins; }
    void OnLogoff(int) override { ++logoffs; }
    void OnError(int) override { ++errors; }
};

// A private container root with a rules file for the SSID "Bench-Net", removed at the end.
class BenchHome {
public:
    BenchHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "engine-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
        fnd::Paths::setHome(root_);
    }
    ~BenchHome()
    {
        fnd::Paths::setHome("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    bool valid() const { return !root_.empty(); }
    const std::string& root() const { return root_; }

    // Writes the rules file enciphered with `keyHex`; its path.
    std::string writeRules(const std::string& keyHex) const
    {
        std::string text = "<rules version=\"1\" ID=\"1000\"><hotspot><ssid>Bench-Net</ssid><prefix>B/</prefix>"
                           "</hotspot>" + std::string(300, ' ') + "</rules>";
        unsigned char table[CRulesCipherKey::KeyLength];
        CRulesCipherKey::FromHex(keyHex, table);
        rc4_key key = {};
        CWISPrRulesReader::prepare_key(table, CRulesCipherKey::KeyLength, &key);
        CWISPrRulesReader::rc4(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()), &key);
        const std::string path = root_ + "/wisprrules.dat";
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
        return path;
    }

private:
    std::string root_;
};

std::string benchKeyHex()
{
    std::string hex;
    char pair[3];
    for (int i = 0; i < CRulesCipherKey::KeyLength; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", (i * 97 + 13) & 0xFF);
        hex += pair;
    }
    return hex;
}

// While it lives, the process's standard output and error go to `path` (appended), as a device's
// console goes to its log rather than to a terminal. The benchmark's own report is written after
// the run, once both are back.
class ConsoleToFile {
public:
    explicit ConsoleToFile(const std::string& path)
    {
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (file < 0) return;
        flushAll();
        for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            saved_[stream] = ::dup(stream);
            if (saved_[stream] >= 0) ::dup2(file, stream);
        }
        ::close(file);
    }
    ~ConsoleToFile()
    {
        flushAll();
        for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            if (saved_[stream] < 0) continue;
            ::dup2(saved_[stream], stream);
            ::close(saved_[stream]);
        }
    }
    ConsoleToFile(const ConsoleToFile&) = delete;
    ConsoleToFile& operator=(const ConsoleToFile&) = delete;

private:
    static void flushAll()
    {
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
    }

    int saved_[3] = {-1, -1, -1};
};

bool serveUntil(const int& counter, int target)
{
    for (int turns = 0; counter < target; ++turns) {
        if (turns > 1000000) return false;
        fnd::RunLoop::current().runOnce(1.0);
    }
    return true;
}

// The engine, its gateway and its container for one benchmark.
class EngineRig {
public:
    EngineRig(lab::WisprGateway::ProbeStyle style, bool loginOverTls)
        : console_(home_.root() + "/console.log")
    {
        ::signal(SIGPIPE, SIG_IGN);
        fnd::RunLoop::main();
        SetEngineLogFile(fnd::Paths::documentPath("WISPr_Engine.log"));
        gateway_.setProbeStyle(style);
        gateway_.setLoginOverTls(loginOverTls);
        lab::DeploymentSettings settings;
        gateway_.addSettings(settings);
        const std::string keyHex = benchKeyHex();
        settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
        fnd::Settings::loadText(settings.text());
        engine_ = std::make_unique<NSWISPrEngine>(&observer_, WISPrEngineSettings{keyHex, gateway_.probeUrl()});
        engine_->SetPhonebook(home_.writeRules(keyHex), "01-1000-000000000001-IOS-01");
    }
    ~EngineRig()
    {
        engine_.reset();
        gateway_.stop();
        SetEngineLogFile("");
    }

    bool valid() const { return home_.valid(); }
    lab::WisprGateway& gateway() { return gateway_; }
    std::string label() const { return "container " + home_.root() + ", console.log + Documents/WISPr_Engine.log"; }

    // One whole login and logoff through the engine; an empty text when both succeeded, else what
    // went wrong.
    std::string loginAndLogoff()
    {
        if (!engine_->Login("Bench-Net", "alice", "secret")) return "the login did not start";
        if (!serveUntil(observer_.logins, observer_.logins + 1) || observer_.errors != 0)
            return "the login did not succeed";
        const int logoffs = observer_.logoffs;
        engine_->Logoff();
        if (!serveUntil(observer_.logoffs, logoffs + 1) || observer_.errors != 0) return "the logoff did not succeed";
        return {};
    }

private:
    BenchHome home_;
    ConsoleToFile console_;
    lab::WisprGateway gateway_{lab::LabCA::shared()};
    CountingObserver observer_;
    std::unique_ptr<NSWISPrEngine> engine_;
};

struct SslCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// A TLS client context that trusts the lab's authority only.
std::unique_ptr<SSL_CTX, SslCtxFree> labClientContext()
{
    std::unique_ptr<SSL_CTX, SslCtxFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_load_verify_locations(context.get(), lab::LabCA::shared().caFile().c_str(), nullptr) != 1)
        return nullptr;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    return context;
}

// Replays `exchanges` over fresh sockets; an empty text when every one was answered and the
// gateway was logged in and off again, else what went wrong.
std::string replayExchanges(lab::WisprGateway& gateway, const std::vector<lab::WisprGatewayRequest>& exchanges,
                            SSL_CTX* tls)
{
    std::string answer;
    bool loggedIn = false;
    for (const lab::WisprGatewayRequest& exchange : exchanges) {
        if (!rawHttpExchange(gateway.port(exchange.tls), exchange.tls ? tls : nullptr, exchange.raw, answer))
            return "an exchange failed";
        loggedIn = loggedIn || gateway.loggedIn();
    }
    return loggedIn && !gateway.loggedIn() ? std::string() : "the exchanges did not log in and off";
}

using Seconds = std::chrono::duration<double>;

void runLogins(benchmark::State& state, lab::WisprGateway::ProbeStyle style, bool loginOverTls)
{
    EngineRig rig(style, loginOverTls);
    const auto tls = labClientContext();
    if (!rig.valid() || !tls) {
        state.SkipWithError("no temporary folder or TLS context");
        return;
    }
    std::string failure = rig.loginAndLogoff();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const std::vector<lab::WisprGatewayRequest> exchanges = rig.gateway().requests();
    Seconds bare{};
    std::size_t engineRequests = 0;
    bool engineFirst = true;
    for (auto _ : state) {
        Seconds engine{};
        for (bool engineTurn : {engineFirst, !engineFirst}) {
            const std::size_t requestsBefore = rig.gateway().requestCount();
            const auto start = std::chrono::steady_clock::now();
            failure = engineTurn ? rig.loginAndLogoff() : replayExchanges(rig.gateway(), exchanges, tls.get());
            (engineTurn ? engine : bare) += std::chrono::steady_clock::now() - start;
            if (engineTurn) engineRequests += rig.gateway().requestCount() - requestsBefore;
            if (!failure.empty()) break;
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(engine.count());
        engineFirst = !engineFirst;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bare_ms"] = benchmark::Counter(bare.count() * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["requests_per_login"] =
        benchmark::Counter(static_cast<double>(engineRequests), benchmark::Counter::kAvgIterations);
    state.SetLabel(rig.label());
}

#define ENGINE_LOGIN(name, style, tls)                                                                        \
    void BM_EngineLogin##name(benchmark::State& state) { runLogins(state, style, tls); }                   \
    BENCHMARK(BM_EngineLogin##name)->Unit(benchmark::kMillisecond)->UseManualTime();

ENGINE_LOGIN(WisprPage, lab::WisprGateway::ProbeStyle::WisprPage, false)
ENGINE_LOGIN(AfterLocationRedirect, lab::WisprGateway::ProbeStyle::Location, false)
ENGINE_LOGIN(AfterMetaRefresh, lab::WisprGateway::ProbeStyle::MetaRefresh, false)
ENGINE_LOGIN(OverTls, lab::WisprGateway::ProbeStyle::WisprPage, true)

}  // namespace

int main(int argc, char** argv)
{
    std::vector<benchfloor::FloorPair> pairs;
    for (const char* name : {"WisprPage", "AfterLocationRedirect", "AfterMetaRefresh", "OverTls"})
        pairs.push_back({.program = std::string("BM_EngineLogin") + name, .bare = {}, .floorCounter = "bare_ms"});
    return benchfloor::runWithFloorRatios(argc, argv, pairs);
}
