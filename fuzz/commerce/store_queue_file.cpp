// The store stand-in's queue file ("Library/Application Support/storekit-transactions.plist": the
// purchased transactions not finished yet, kept across launches) written with the input and read
// as a launch reads it: the program's store manager registers with the payment queue, is told of
// the unfinished transactions on the next pass of the main loop and completes each one (with no
// purchase in progress recorded, each ends with its alert and no exchange), finishing it in the
// queue. Every transaction told is finished: the queue then holds none (a file that cannot be read
// is set aside and holds none either). The container is emptied after each input.
#include "ReplyRoad.h"

#include "CBiOSStoreManager.h"

#include "PaymentQueue.h"
#include "PrivateFolder.h"

#include "Paths.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    fuzz_support::writeFile(fnd::Paths::applicationSupport() + "/storekit-transactions.plist",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    CBiOSStoreManager& manager = CBiOSStoreManager::sharedInstance();
    manager.initialStore();
    ReplyRoad::serveReady();
    manager.releaseStore();
    if (!store::PaymentQueue::defaultQueue().transactions().empty()) __builtin_trap();
    road.closePopups();
    ReplyRoad::forgetStoredState();
    return 0;
}
