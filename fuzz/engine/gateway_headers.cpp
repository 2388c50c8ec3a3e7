// The hotspot login exchange's reading of a gateway's live answers: the engine's WISPr client
// (CWISPrUtil) logs on through a gateway at http://127.0.0.1/ (port 80 of the process's own
// network) that answers every request with the input as its whole reply: status line, header
// fields, body. On the way the client follows the "Location" field, a raw "Location:" line of the
// header block, the "Refresh" field, the page's meta refresh and the WISPr block's addresses; one
// that names the gateway leads back to it, any other is refused at once. Virtual time moves on
// whenever the client waits (a poll's delay, a step's time-out), so every login ends: with exactly
// one report that ends it, after which the client runs no more, and after no more requests than
// the probe, the login and the redirects, polls and abort replies the client follows (at most
// CWISPrUtil::MaxFollowedSteps of each).
#include "CWISPrUtil.h"
#include "IWISPrObserver.h"

#include "OwnNetwork.h"

#include "RawReply.h"
#include "RawTcpServer.h"

#include "Clock.h"
#include "RunLoop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int kGatewayPort = 80;
constexpr std::size_t kMostRequests = 2 + 3 * CWISPrUtil::MaxFollowedSteps;

class Outcome : public IWISPrObserver {
public:
    void OnBeginExecute(TExecuteState) override {}
    void OnExecuteNotify(TExecuteState) override {}
    void OnExecuteComplete(TExecuteState state) override {
        if (state == ELogin || state == ELogoff) ++ends;
    }
    void OnExecuteError(TExecuteState, int) override { ++ends; }
    int OnHttpsVerifyCert(const t_SslCertData*, const char*) override { return 0; }
    int ends = 0;
};

std::unique_ptr<lab::RawTcpServer> gateway;

// Serves the loop until `done`, moving virtual time on to the next timer whenever nothing has
// happened for a while.
template <typename Done>
void serveUntil(Done done) {
    fnd::RunLoop& loop = fnd::RunLoop::current();
    while (!done()) {
        if (loop.runOnce(0.01)) continue;
        const double due = loop.secondsUntilDue();
        if (due != fnd::RunLoop::kForever) fnd::Clock::advance(due > 0 ? due : 0.001);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enterOwnNetwork();
    fnd::RunLoop::main();
    fnd::Clock::useVirtualTime(1'700'000'000.0);
    gateway = std::make_unique<lab::RawTcpServer>(kGatewayPort);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lab::RawReply reply = lab::RawReply::afterHead(std::string(reinterpret_cast<const char*>(data), size));
    reply.record = false;  // what the client sent is not looked at: kept, it would grow without end
    gateway->setDefaultReply(std::move(reply));
    Outcome outcome;
    const std::size_t before = gateway->connectionCount();
    {
        CWISPrUtil client(outcome);
        if (!client.Login("13301234567@cdma.lab.example", "s3cret&", "http://127.0.0.1/")) __builtin_trap();
        serveUntil([&] { return outcome.ends != 0; });
        // Whatever the client still had queued is served: it must not report again.
        for (int served = 0; served < 100 && fnd::RunLoop::current().runOnce(0); ++served) {
        }
        if (outcome.ends != 1 || client.IsRunning()) __builtin_trap();
        if (gateway->connectionCount() - before > kMostRequests) __builtin_trap();
    }
    for (int served = 0; served < 100 && fnd::RunLoop::current().runOnce(0); ++served) {
    }
    return 0;
}
