#pragma once

#include "BRQObject.h"
#include "BRQPhoneBookCheck.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BRQPhoneBookDbConfigRecord;
class BRQPhoneBookDbRecord;
class BRQPhoneBookSsidIndex;
class BRQPhoneBookSsidIndexBuild;

// Reader of the phone book "roamingpb.dat", an SQLite 3 file of partner networks (table
// "customer"), its own facts (table "config") and two SSID tables ("cns_optional",
// "cns_required"). Every query opens the file, runs one statement and closes it again, so a phone
// book replaced by the module updater is read from the next call on. The updater replaces the file
// whole, by rename: it is read as immutable (BRQSqliteDatabase::Mode::Immutable), so a query looks
// at no lock, journal or write-ahead log beside it. What another writer left there is brought into
// the file at set-up (recover()), and by the updater before it replaces the file, the only write of
// the file in place (BRQSqliteOpenedFile tells what that costs a query under way). Values
// reach the statements only as bound parameters; column names only from the fixed list "SSID",
// "CustomerName", "CountryName" and from the table itself. A statement names the
// columns it reads (a "customer" or "config" row's by their positions in the table) and runs only
// on a table of the kind the queries read: an ordinary table none of whose columns is hidden or
// generated (BRQSqliteDatabase::columnsOf); on any other it fails as on a missing table.
//
// The SSID index that resolves the current network's SSID (the SSID list, with its patterns
// compiled) is read once per file and kept until the file changes: another path, device, inode,
// size or modification time (an index read in the same clock tick as the file's last change is
// read again). It is built by a task of the shared worker pool: a phone book of a million partners
// takes most of a second. A lookup that finds no index for the file now at dbPath() starts that
// build (or joins the one under way) and waits for it serving its thread's run loop, so on the
// main thread timers, posted calls and events go on meanwhile; a call queued on that loop before
// the lookup runs before the lookup answers. A lookup made by a task of the pool never waits for a
// build no worker has begun (queued, it may wait behind that task): it builds on its own thread.
// The answer is the one the file gives when the build reads it.
//
// Results come back through the out-parameter, written only on success. Codes: 0 success, 1000 no
// row matched, 1003 query failed, 1028 invalid argument.
class BRQPhoneBookDbManager : public BRQObject {
public:
    static BRQPhoneBookDbManager& sharedInstance();

    BRQPhoneBookDbManager(const BRQPhoneBookDbManager&) = delete;
    BRQPhoneBookDbManager& operator=(const BRQPhoneBookDbManager&) = delete;

    // Takes the path and starts afresh: an SSID index kept from before is dropped, so the next
    // lookup reads the list again.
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
    // getAllValues for "SSID" as a call of its own, bound to the file now at dbPath() and the SSID
    // cache of the container now: it may run on any thread and at any time, touches nothing of the
    // manager, and reads those files when it runs.
    using SsidListRead = std::function<int(std::vector<std::string>* values)>;
    SsidListRead ssidListRead() const;
    // The distinct non-null values of the column over the rows whose key column equals the value.
    int getAllValues(std::vector<std::string>* values, const std::string& field, const std::string& keyField,
                     const std::string& value) const;

    int getConfigRecord(BRQPhoneBookDbConfigRecord* record) const;

    // Whether the file at `path` can serve as a phone book: a regular SQLite database whose
    // schema holds no view and no trigger, with the tables "customer" and "config" of the kind the
    // queries read, as they read them (their first rows are read). Unusable when it is anything
    // else; unavailable when it could not be opened for a cause that may pass (out of descriptors).
    // When SQLite fails to read it for a cause that may pass (out of memory, an I/O error), it is
    // read again from a fresh open, whose verdict stands; a read that fails so again tells what the
    // file holds: unusable.
    static BRQPhoneBookCheck check(const std::string& path);
    // Brings the book at `path` to its last commit when a writer of it killed midway left a journal
    // or a write-ahead log beside it (BRQSqliteDatabase::recoverCommitted), for the immutable reads
    // to find what was committed. Usable when that is done or there was nothing to do; unusable when
    // SQLite failed at it, or something other than a regular file stands beside the journal or log;
    // unavailable when it failed for a cause that may pass (a lock another process held, out of
    // descriptors).
    static BRQPhoneBookCheck recover(const std::string& path);

    // The distinct SSIDs of "cns_optional" strictly inside the square of half-width `scope` degrees
    // around the point.
    int getCNSOptionalSSID(std::vector<std::string>* ssids, double longitude, double latitude, double scope) const;
    int getCNSRequiredSSID(std::vector<std::string>* ssids) const;

    // A one-line text of a record for the log.
    static std::string dumpRecord(const BRQPhoneBookDbRecord& record);

private:
    BRQPhoneBookDbManager() = default;

    // The SSID index of the file now at dbPath_, built anew when the file changed (waiting for
    // the build as the class comment says); null when the list cannot be read.
    std::shared_ptr<const BRQPhoneBookSsidIndex> ssidIndex() const;

    std::string dbPath_;
    mutable std::mutex ssidIndexMutex_;
    // The build of the last file looked up, finished or under way.
    mutable std::shared_ptr<BRQPhoneBookSsidIndexBuild> ssidIndexBuild_;
};
