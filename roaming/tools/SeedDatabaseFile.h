#pragma once

#include "BRQSqliteDatabase.h"

#include <memory>
#include <string>

namespace seed {

// A new SQLite file built beside its final path and moved into place once complete, so a reader
// never sees half a database.
class SeedDatabaseFile {
public:
    explicit SeedDatabaseFile(std::string path);
    ~SeedDatabaseFile();
    SeedDatabaseFile(const SeedDatabaseFile&) = delete;
    SeedDatabaseFile& operator=(const SeedDatabaseFile&) = delete;

    // The database being built; null (with the reason) when it could not be created.
    BRQSqliteDatabase* open(std::string* error);
    // Runs statements, prefixing a failure with `what`.
    bool execute(const std::string& sql, const std::string& what, std::string* error);
    // Closes the database and moves it over the final path.
    bool commit(std::string* error);

private:
    std::string path_;
    std::string buildingPath_;
    std::unique_ptr<BRQSqliteDatabase> database_;
};

}  // namespace seed
