#pragma once

#include "BRQObject.h"

#include <string>

// Accessor of the configuration store "roamingcfg.dat": an SQLite 3 file whose table "Config"
// holds key/value rows ("Key" second, "Value" third). "CustomerID" is stored enciphered and comes
// out deciphered, with the plain "CustomerName" value as key text. Every call opens the file,
// runs its statements with the key and value as bound parameters and closes it again.
//
// The store is written in place: every call, a read too, opens it through SQLite's own locking and
// rollback journal (BRQSqliteDatabase::Mode::ReadWrite), so the journal of a write that a crash
// cut short is rolled back at the next call and the values committed before it are read. A store
// with something other than a regular file at its journal's or write-ahead log's name is not
// opened (1004): SQLite would wait on a named pipe there, or fail for good on anything else.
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
    // Replaces the value of an existing key: 0; 1004 without a key, when the write fails or when no
    // row has the key (nothing is added).
    int setValue(const std::string& value, const std::string& key) const;

private:
    BRQConfigDbManager() = default;

    std::string dbPath_;
};
