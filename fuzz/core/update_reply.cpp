// The update check's reader of the update service's reply (Updater: a JSON object with the result,
// whether and how to update, the texts of its alerts), reached through the check over HTTP to a
// loopback server that answers with the input; the alerts it shows are closed.
//
// Input: the first byte picks whether the person asked (alerts for every outcome) or the check
// runs on its own; the rest is the reply.
#include "ReplyRoad.h"

#include "Updater.h"

#include <cstddef>
#include <cstdint>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    Updater& updater = Updater::sharedManager();
    road.take(data, size, {[&] { updater.checkUpdate("ZENTRAVO.IOS", false); }, [&] { updater.checkUpdate("ZENTRAVO.IOS", true); }});
    road.spinWhile([&] { return updater.isCheckingUpdate(); });
    road.closePopups();
    return 0;
}
