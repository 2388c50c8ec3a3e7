// A downloaded phone book "roamingpb.dat" (an SQLite file) read the way the roaming library reads
// it: its facts, the SSID list with its patterns, the partners under each SSID and under the
// operator and country names, and the two SSID tables.
//
// Input: the file's bytes, written to a private folder before each run.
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

// Each run reads at most this many values of a list, so a file of many rows stays one input.
constexpr std::size_t kValuesRead = 8;

std::string phoneBookPath;

void readPartners(BRQPhoneBookDbManager& phoneBook, const char* field, const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size() && i < kValuesRead; ++i) {
        std::vector<BRQPhoneBookDbRecord> records;
        phoneBook.getAllRecords(&records, field, values[i]);
        BRQPhoneBookDbRecord record;
        if (phoneBook.getRecord(&record, field, values[i]) == 0) BRQPhoneBookDbManager::dumpRecord(record);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    phoneBookPath = fuzz_support::privateFolder("phone_book_fuzz") + "/roamingpb.dat";
    BRQPhoneBookDbManager::sharedInstance().initWithDbPath(phoneBookPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::writeFile(phoneBookPath, std::string_view(reinterpret_cast<const char*>(data), size));

    BRQPhoneBookDbManager& phoneBook = BRQPhoneBookDbManager::sharedInstance();
    BRQPhoneBookDbConfigRecord config;
    phoneBook.getConfigRecord(&config);

    std::vector<std::string> ssids;
    if (phoneBook.getAllValues(&ssids, "SSID") == 0) {
        readPartners(phoneBook, "SSID", ssids);
        phoneBook.fuzzyMatch("Harbour-WiFi-5G");
        for (std::size_t i = 0; i < ssids.size() && i < kValuesRead; ++i) {
            std::vector<std::string> countries;
            phoneBook.getAllValues(&countries, "CountryName", "SSID", ssids[i]);
        }
    }
    std::vector<std::string> names;
    if (phoneBook.getAllValues(&names, "CustomerName") == 0) readPartners(phoneBook, "CustomerName", names);
    if (phoneBook.getAllValues(&names, "CountryName") == 0) readPartners(phoneBook, "CountryName", names);

    std::vector<std::string> nearby;
    phoneBook.getCNSOptionalSSID(&nearby, 114.17, 22.3, 0.5);
    phoneBook.getCNSRequiredSSID(&nearby);
    return 0;
}
