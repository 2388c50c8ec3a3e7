// The configuration store "roamingcfg.dat" (an SQLite file) read the way the roaming library reads
// it: every key the library asks for, the customer id deciphered, the phone book's version written
// back (read back the same when the write succeeds).
//
// Input: the file's bytes, written to a private folder before each run.
#include "BRQConfigDbManager.h"
#include "PrivateFolder.h"
#include "Settings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string configPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})");
    configPath = fuzz_support::privateFolder("roaming_config_fuzz") + "/roamingcfg.dat";
    BRQConfigDbManager::sharedInstance().initWithDbPath(configPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::writeFile(configPath, std::string_view(reinterpret_cast<const char*>(data), size));

    const BRQConfigDbManager& config = BRQConfigDbManager::sharedInstance();
    std::size_t seen = 0;
    for (const char* key : {"CustomerID", "CustomerName", "TestFlag", "UpgradeURL", "UpdateDownloadURLPrefix",
                            "DefaultCheckingPage", "DefaultCheckingPageContent", "PhonebookVersion"}) {
        std::string value = "unchanged";
        const int result = config.getValue(&value, key);
        if (result != 0 && value != "unchanged") __builtin_trap();  // written only on success
        seen += value.size();
    }
    if (config.setValue("2.0.1", "PhonebookVersion") == 0) {
        std::string value;
        if (config.getValue(&value, "PhonebookVersion") != 0 || value != "2.0.1") __builtin_trap();
    }
    return seen == SIZE_MAX ? 1 : 0;
}
