// The look the roaming set-up takes at a phone book "roamingpb.dat" (an SQLite file) before it
// uses it: whether the file can serve as a phone book, and, for one found usable, what a launch
// then reads of it (the SSID list, the partners under its first SSIDs, the book's facts).
//
// The verdict comes from what the file holds: a book is usable or not, never "cannot be read now"
// (that is for a process out of descriptors, which a run never is), and an unusable one says why.
//
// Input: the file's bytes, written to a private folder before each run.
#include "BRQPhoneBookCheck.h"
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "PrivateFolder.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Each run reads the partners of at most this many SSIDs, so a file of many rows stays one input.
constexpr std::size_t kSSIDsRead = 4;

std::string phoneBookPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    phoneBookPath = fuzz_support::privateFolder("phone_book_check_fuzz") + "/roamingpb.dat";
    BRQPhoneBookDbManager::sharedInstance().initWithDbPath(phoneBookPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::writeFile(phoneBookPath, std::string_view(reinterpret_cast<const char*>(data), size));

    const BRQPhoneBookCheck check = BRQPhoneBookDbManager::check(phoneBookPath);
    if (check.verdict == BRQPhoneBookCheck::Verdict::Unavailable) __builtin_trap();
    if ((check.verdict == BRQPhoneBookCheck::Verdict::Usable) != check.cause.empty()) __builtin_trap();
    if (check.verdict != BRQPhoneBookCheck::Verdict::Usable) return 0;

    BRQPhoneBookDbManager& phoneBook = BRQPhoneBookDbManager::sharedInstance();
    std::vector<std::string> ssids;
    if (phoneBook.getAllValues(&ssids, "SSID") == 0) {
        for (std::size_t i = 0; i < ssids.size() && i < kSSIDsRead; ++i) {
            BRQPhoneBookDbRecord record;
            if (phoneBook.getRecord(&record, "SSID", ssids[i]) == 0) BRQPhoneBookDbManager::dumpRecord(record);
        }
    }
    BRQPhoneBookDbConfigRecord config;
    phoneBook.getConfigRecord(&config);
    return 0;
}
