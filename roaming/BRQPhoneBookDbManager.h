#pragma once

#include "BRQObject.h"
#include "FileIdentity.h"

#include <time.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BRQPhoneBookDbConfigRecord;
class BRQPhoneBookDbRecord;
class BRQPhoneBookSsidIndex;

// Reader of the phone book "roamingpb.dat", an SQLite 3 file of partner networks (table
// "customer"), its own facts (table "config") and two SSID tables ("cns_optional",
// "cns_required"). Every query opens the file read-only, runs one statement and closes it again, so
// a phone book replaced by the module updater is read from the next call on. The SSID list that
// resolves the current network's SSID is read once per file and kept (with its patterns compiled)
// until the file changes: another path, device, inode, size or modification time (an index read in
// the same clock tick as the file's last change is read again). Values reach the
// statements only as bound parameters; column names only from the fixed list "SSID",
// "CustomerName", "CountryName".
//
// Results come back through the out-parameter, written only on success. Codes: 0 success, 1000 no
// row matched, 1003 query failed, 1028 invalid argument.
class BRQPhoneBookDbManager : public BRQObject {
public:
    static BRQPhoneBookDbManager& sharedInstance();

    BRQPhoneBookDbManager(const BRQPhoneBookDbManager&) = delete;
    BRQPhoneBookDbManager& operator=(const BRQPhoneBookDbManager&) = delete;

    int initWithDbPath(const std::string& path);
    const std::string& dbPath() const { return dbPath_; }
    void setDbPath(std::string path) { dbPath_ = std::move(path); }

    // The first row whose column equals the value. For "SSID" the value is first resolved with
    // fuzzyMatch and the row is looked up under the phone book's own spelling.
    int getRecord(BRQPhoneBookDbRecord* record, const std::string& field, const std::string& value) const;
    // All such rows in statement order; for columns other than "SSID" ordered by SSID.
    int getAllRecords(std::vector<BRQPhoneBookDbRecord>* records, const std::string& field,
                      const std::string& value) const;
    // The phone book's SSID value that stands for the current network's SSID: first a value equal
    // to it ignoring letter case, else the first value (in ascending order) that, as a regular
    // expression ignoring letter case, finds its first match over the whole SSID.
    std::optional<std::string> fuzzyMatch(const std::string& ssid) const;

    // The distinct values of the column, ascending. The "SSID" list read from a file is kept in
    // the SSID cache and answered from there while it stands for the file now at dbPath_.
    int getAllValues(std::vector<std::string>* values, const std::string& field) const;
    // The distinct non-null values of the column over the rows whose key column equals the value.
    int getAllValues(std::vector<std::string>* values, const std::string& field, const std::string& keyField,
                     const std::string& value) const;

    int getConfigRecord(BRQPhoneBookDbConfigRecord* record) const;

    // The distinct SSIDs of "cns_optional" strictly inside the square of half-width `scope` degrees
    // around the point.
    int getCNSOptionalSSID(std::vector<std::string>* ssids, double longitude, double latitude, double scope) const;
    int getCNSRequiredSSID(std::vector<std::string>* ssids) const;

    // A one-line text of a record for the log.
    static std::string dumpRecord(const BRQPhoneBookDbRecord& record);

private:
    BRQPhoneBookDbManager() = default;

    // The SSID index of the file now at dbPath_, read anew when the file changed; null when the
    // list cannot be read.
    std::shared_ptr<const BRQPhoneBookSsidIndex> ssidIndex() const;

    std::string dbPath_;
    mutable std::mutex ssidIndexMutex_;
    mutable std::shared_ptr<const BRQPhoneBookSsidIndex> ssidIndex_;
    mutable fnd::FileIdentity ssidIndexFile_;
    mutable timespec ssidIndexReadAt_{};
};
