// Engine logins per second against the lab's WISPr gateway on loopback: each iteration is one
// whole login through NSWISPrEngine (probe, redirects as the probe style asks, login POST) and the
// logoff that makes the gateway ask for a login again. The engine's own log (console and
// WISPr_Engine.log) is written as in production.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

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

bool serveUntil(const int& counter, int target)
{
    for (int turns = 0; counter < target; ++turns) {
        if (turns > 1000000) return false;
        fnd::RunLoop::current().runOnce(1.0);
    }
    return true;
}

void runLogins(benchmark::State& state, lab::WisprGateway::ProbeStyle style, bool loginOverTls)
{
    ::signal(SIGPIPE, SIG_IGN);
    fnd::RunLoop::main();
    BenchHome home;
    if (!home.valid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    lab::WisprGateway gateway(lab::LabCA::shared());
    gateway.setProbeStyle(style);
    gateway.setLoginOverTls(loginOverTls);
    lab::DeploymentSettings settings;
    gateway.addSettings(settings);
    const std::string keyHex = benchKeyHex();
    settings.set("/tls/extraCAFile", lab::LabCA::shared().caFile());
    fnd::Settings::loadText(settings.text());

    CountingObserver observer;
    NSWISPrEngine engine(&observer, WISPrEngineSettings{keyHex, gateway.probeUrl()});
    engine.SetPhonebook(home.writeRules(keyHex), "01-1000-000000000001-IOS-01");

    for (auto _ : state) {
        if (!engine.Login("Bench-Net", "alice", "secret")) {
            state.SkipWithError("the login did not start");
            break;
        }
        if (!serveUntil(observer.logins, observer.logins + 1) || observer.errors != 0) {
            state.SkipWithError("the login did not succeed");
            break;
        }
        const int logoffs = observer.logoffs;
        engine.Logoff();
        if (!serveUntil(observer.logoffs, logoffs + 1) || observer.errors != 0) {
            state.SkipWithError("the logoff did not succeed");
            break;
        }
    }
    state.SetItemsProcessed(observer.logins);
    state.counters["requests"] = static_cast<double>(gateway.requestCount());
    gateway.stop();
}

void BM_EngineLoginWisprPage(benchmark::State& state)
{
    runLogins(state, lab::WisprGateway::ProbeStyle::WisprPage, false);
}
BENCHMARK(BM_EngineLoginWisprPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineLoginAfterLocationRedirect(benchmark::State& state)
{
    runLogins(state, lab::WisprGateway::ProbeStyle::Location, false);
}
BENCHMARK(BM_EngineLoginAfterLocationRedirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineLoginAfterMetaRefresh(benchmark::State& state)
{
    runLogins(state, lab::WisprGateway::ProbeStyle::MetaRefresh, false);
}
BENCHMARK(BM_EngineLoginAfterMetaRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineLoginOverTls(benchmark::State& state)
{
    runLogins(state, lab::WisprGateway::ProbeStyle::WisprPage, true);
}
BENCHMARK(BM_EngineLoginOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
