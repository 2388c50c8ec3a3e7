#pragma once

#include "BRQObject.h"
#include "BRQPhoneBookCheck.h"

#include <string>

// Accessor of the configuration store "roamingcfg.dat": an SQLite 3 file whose table "Config"
// holds key/value rows ("Key" second, "Value" third). "CustomerID" is stored enciphered and comes
// out deciphered, with the plain "CustomerName" value as key text. Every call opens the file,
// runs its statements with the key and value as bound parameters and closes it again.
//
// The store is written in place: every call, a read too, opens it through SQLite's own locking and
// rollback journal (BRQSqliteDatabase::Mode::ReadWrite), so the journal of a write that a crash
// cut short is rolled back at the next call and the values committed before it are read; a call
// waits up to BRQSqliteDatabase::kBusyMilliseconds for a lock another connection holds. A store
// with something other than a regular file of this user at its name, or at its journal's or
// write-ahead log's name, is not opened (1004): SQLite would wait on a named pipe there, or fail
// for good on anything else.
class BRQConfigDbManager : public BRQObject {
public:
    static BRQConfigDbManager& sharedInstance();

    BRQConfigDbManager(const BRQConfigDbManager&) = delete;
    BRQConfigDbManager& operator=(const BRQConfigDbManager&) = delete;

    int initWithDbPath(const std::string& path);
    const std::string& dbPath() const { return dbPath_; }
    void setDbPath(std::string path) { dbPath_ = std::move(path); }

    // The value of `key` through `value` (written only on success): 0; 1028 without an
    // out-parameter or key; 1004 when the store cannot be read or has no such key; 1003 when
    // "CustomerID" cannot be deciphered.
    int getValue(std::string* value, const std::string& key) const;
    // Replaces the value of an existing key: 0, also when no row has the key (nothing is added);
    // 1004 without a key or when the write fails.
    int setValue(const std::string& value, const std::string& key) const;

    // Whether the file at `path` can serve as the store: as ReadWrite opens it (which rolls back a
    // journal a writer killed midway left), a database whose schema holds the table "Config" and
    // its indexes alone, "Config" an ordinary table with a third column, whose rows the reads can
    // read. Unusable when it is anything else (a view, a trigger or another table in it, a link or
    // anything but a regular file of this user at its name or its companions'); unavailable when it
    // could not be read for a cause that may pass (out of descriptors, a lock held past the wait).
    static BRQPhoneBookCheck check(const std::string& path);

private:
    BRQConfigDbManager() = default;

    std::string dbPath_;
};
