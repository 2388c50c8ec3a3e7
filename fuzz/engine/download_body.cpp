// The engine's download of an upgrade package and its reading: arbitrary bytes are the whole HTTP
// reply (status line, header, body) a loopback server sends to the engine's HTTP client for the
// rules file offered by the management server (CUpgradeMgr over CFileDownload); a completed file is
// then read as the engine reads the installed package, as a rules file under a fuzzing key table.
// A completed download holds the body; a failed one leaves no file under the local name.
//
// The CFileDownload contract says a body shorter than its announced length fails, so the reply is
// cut by the server closing after the bytes. A download that neither ends nor fails within the
// engine's own time-out is stopped after a few seconds of real time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CUpgradeMgr.h"
#include "CWISPrRulesReaderExt.h"
#include "FuzzRulesKey.h"
#include "MUpgradeMgrObserver.h"
#include "PrivateFolder.h"
#include "RawReply.h"
#include "RawTcpServer.h"
#include "RunLoop.h"

namespace {

class Outcome : public MUpgradeMgrObserver {
public:
    void OnBeginDownload(int) override {}
    void OnDownloadNotify(int percent, int) override {
        if (percent < 0 || percent > 100) __builtin_trap();
    }
    void OnDownloadCompleted(int) override { ++completed; }
    void OnDownloadError(int, int) override { ++failed; }
    int completed = 0;
    int failed = 0;
};

std::string folder;
std::unique_ptr<lab::RawTcpServer> server;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = fuzz_support::privateFolder("download_body_fuzz") + "/";
    fnd::RunLoop::main();
    server = std::make_unique<lab::RawTcpServer>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server->enqueue(lab::RawReply::afterHead(std::string(reinterpret_cast<const char*>(data), size)));
    Outcome outcome;
    std::string file;
    {
        CUpgradeMgr manager(outcome);
        manager.SetAppPath(folder);
        if (!manager.ProcessUpgradeMsg(1, 0, "http://127.0.0.1:" + std::to_string(server->port()) + "/rules/wisprrules.dat", 0))
            __builtin_trap();
        file = manager.GetDownloadFile();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (outcome.completed + outcome.failed == 0 && std::chrono::steady_clock::now() < deadline)
            fnd::RunLoop::current().runOnce(0.05);
        if (outcome.completed + outcome.failed > 1) __builtin_trap();
        manager.StopUpgrade();
    }
    if (outcome.failed != 0 && std::filesystem::exists(file)) __builtin_trap();
    if (outcome.completed != 0) {
        CWISPrRulesReaderExt reader;
        reader.SetKeyTable(fuzz_support::fuzzRulesKeyHex());
        if (reader.SetRulesFile(file.c_str())) {
            char prefix[256] = {};
            char suffix[256] = {};
            (void)reader.IsWISPrSSID("Skarvent-Roam");
            (void)reader.GetPrefixAndSuffix("Skarvent-Roam", prefix, 255, suffix, 255);
        }
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
