#pragma once

#include "BRQPhoneBookCheck.h"
#include "BRQWISPr.h"

#include <array>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
class Value;
}

class BRQLoginCollectedInfo;
class BRQProfileHttpServer;
class BRQWISPrLibOptions;
class BriscaHotspotInfo;
class BriscaPhoneBookInfo;
class BriscaSDKInfo;

// The one entry point of the roaming library: options, set-up and release, login and logoff at a
// roaming hotspot, the phone book's queries, hotspot selection, log export, phone-book facts,
// profile installation and the phone-book update. Every operation returns a code of
// BriscaResultCode; results go out through out-parameters written only on success. Everything
// runs on the caller's thread; a login blocks until the WISPr exchange has ended.
class BriscaWifiRoaming {
public:
    // Option identifiers of the setOption forms.
    enum Option : int {
        OptionLogEnabled = 1,        // setOptionWithBOOL
        OptionLogFilePath = 2,       // setOptionWithNSString
        OptionLogLevel = 4,          // setOptionWithInt, 0 to 3
        OptionLoginTimeout = 8,      // setOptionWithInt, 0 or more seconds
        OptionPhoneBookFilePath = 16,  // setOptionWithNSString
        OptionConfigFilePath = 32,     // setOptionWithNSString
    };

    static constexpr const char* kSDKVersion = "2.3.3";
    static constexpr const char* kSDKDate = "2012-10-23 00:00:00";
    static constexpr const char* kDefaultProfilePath = "/Network_Profile.mobileconfig";
    static constexpr int kHotspotSignalLevels = 5;

    static BriscaWifiRoaming& sharedInstance();
    BriscaWifiRoaming(const BriscaWifiRoaming&) = delete;
    BriscaWifiRoaming& operator=(const BriscaWifiRoaming&) = delete;

    // The option setters work before moduleInit. Unknown identifier 1012; value out of range 1013;
    // a missing text 1028.
    int setOptionWithBOOL(int option, bool value);
    int setOptionWithInt(int option, int value);
    int setOptionWithNSString(int option, const std::optional<std::string>& value);

    // Sets up the log outputs, checks both database files and points the phone book and the
    // configuration store at them. 0 (also when already done), 1000, 1001, 1002 or a store's code.
    int moduleInit();
    // Drops the options, the WISPr client and the collected information, removes the log outputs
    // and stops the profile server. 1033 when not initialised.
    int moduleRelease();
    bool initialized() const { return initialized_; }

    // A login with a new WISPr client: 0 when logged in, else the client's code (1040 the internet
    // is already open, ...); 1028 for a missing argument, 1033 before moduleInit.
    int loginWithSSID(const std::string& ssid, const std::string& userName, const std::string& password);
    // Logoff with the saved session, also when no login ran in this process.
    int logoff();
    int loginAbort();
    // "LoginUrl" and "LocationName" of the latest login into `dictionary`; -1 before any login.
    int getLoginCollectedInfo(fnd::Value* dictionary);

    int getSupportedSSID(std::vector<std::string>* ssids);
    // getSupportedSSID as a call of its own for another thread: made now, it reads the phone book
    // in use now whenever and wherever it runs, and touches nothing of the library, so a release
    // or a new set-up meanwhile does not reach it. Made before moduleInit, it answers 1033.
    using SupportedSSIDRead = std::function<int(std::vector<std::string>* ssids)>;
    SupportedSSIDRead supportedSSIDRead() const;
    int getRegionList(std::vector<std::string>* regions);
    int getOperatorList(std::vector<std::string>* operators);
    int getSSIDByRegionName(std::vector<std::string>* ssids, const std::string& region);
    int getSSIDByOperatorName(std::vector<std::string>* ssids, const std::string& operatorName);
    int getHotspotInfoBySSID(BriscaHotspotInfo* info, const std::string& ssid);
    int getHotspotInfoByRegionName(std::vector<BriscaHotspotInfo>* infos, const std::string& region);
    // Picks the best hotspot of `hotspots` (whose elements are completed from the phone book) by
    // signal level and priority. 0, 1028, 1029 or 1033.
    int selectHotspotInfo(BriscaHotspotInfo* selected, std::vector<BriscaHotspotInfo>* hotspots);
    // The signal level of `rssi` on a scale of `levels` levels, 0 to levels - 1. Fewer than two
    // levels give 0; no scale divides by zero.
    int calculateSignal(int rssi, int levels) const;

    int getSDKInfo(BriscaSDKInfo* info);
    int getPhoneBookInfo(BriscaPhoneBookInfo* info);
    int setPhoneBookInfo(const BriscaPhoneBookInfo* info);
    // Whether the file at `path` can serve as the phone book (BRQPhoneBookDbManager::check). Works
    // before moduleInit, for a set-up that would rather start from another book than run without
    // one.
    static BRQPhoneBookCheck checkPhoneBook(const std::string& path);
    // Brings the phone book at `path` to its last commit from a journal or write-ahead log a writer
    // left beside it (BRQPhoneBookDbManager::recover). Works before moduleInit, for a set-up to run
    // before the book's first read.
    static BRQPhoneBookCheck recoverPhoneBook(const std::string& path);
    // Whether the file at `path` can serve as the configuration store (BRQConfigDbManager::check).
    // Works before moduleInit, for a set-up that would rather start from another store.
    static BRQPhoneBookCheck checkConfigStore(const std::string& path);
    // What the names of the files SQLite keeps beside a database (its journal, write-ahead log and
    // shared-memory index) put after the database's path: a database set aside goes with them.
    static std::array<std::string, 3> databaseCompanionSuffixes();
    // A copy of the log (backup first, then the current file) in the temporary folder.
    int getSDKLogFile(std::string* path);
    int getSDKLog(std::unique_ptr<std::istream>* stream);

    int installRemoteProfile();
    int installDefaultProfile();
    int upgrade();

    // The wait between two authentication polls of every later login (tests make it return at
    // once); by default the calling thread sleeps.
    void setPollWait(BRQWISPr::PollWait wait) { pollWait_ = std::move(wait); }
    // The port of the profile server while it runs, else 0.
    int profileServerPort() const;

private:
    BriscaWifiRoaming();
    ~BriscaWifiRoaming();

    BRQWISPrLibOptions& options();
    std::unique_ptr<BRQWISPr> newClient();
    int valueList(std::vector<std::string>* values, const char* field);
    int valueListByKey(std::vector<std::string>* values, const char* keyField, const std::string& key);

    bool initialized_ = false;
    std::unique_ptr<BRQWISPrLibOptions> options_;
    std::unique_ptr<BRQWISPr> client_;
    std::unique_ptr<BRQLoginCollectedInfo> collectedInfo_;
    std::unique_ptr<BRQProfileHttpServer> profileServer_;
    BRQWISPr::PollWait pollWait_;
};
