#include "SeedDatabaseFile.h"

#include "FileManager.h"

#include <unistd.h>

namespace seed {

SeedDatabaseFile::SeedDatabaseFile(std::string path)
    : path_(std::move(path)), buildingPath_(path_ + ".building-" + std::to_string(::getpid())) {}

SeedDatabaseFile::~SeedDatabaseFile() {
    database_.reset();
    if (fnd::FileManager::exists(buildingPath_)) fnd::FileManager::remove(buildingPath_);
}

BRQSqliteDatabase* SeedDatabaseFile::open(std::string* error) {
    if (fnd::FileManager::exists(buildingPath_) && !fnd::FileManager::remove(buildingPath_, error)) return nullptr;
    database_ = BRQSqliteDatabase::open(buildingPath_, BRQSqliteDatabase::Mode::Create, error);
    if (database_ && !database_->execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;", error)) {
        database_.reset();
    }
    return database_.get();
}

bool SeedDatabaseFile::execute(const std::string& sql, const std::string& what, std::string* error) {
    std::string reason;
    if (database_->execute(sql, &reason)) return true;
    if (error) *error = what + ": " + reason;
    return false;
}

bool SeedDatabaseFile::commit(std::string* error) {
    if (!execute("COMMIT;", "commit", error)) return false;
    database_.reset();
    return fnd::FileManager::move(buildingPath_, path_, error);
}

}  // namespace seed
