#include "BRQConfigDbManager.h"

#include "BRQLog.h"
#include "BRQSqliteDatabase.h"
#include "BriscaResultCode.h"
#include "TripleDES.h"

#include <optional>
#include <vector>

namespace {

// The position of "Value" among the columns of "Config".
constexpr std::size_t kValuePosition = 2;
const std::string kCustomerID = "CustomerID";

// The statement that reads the "Value" of the rows whose key is bound as ?1: the value is read by
// its position, named as the table names it. Nothing, with the cause in `error`, when "Config" is
// no ordinary table with a column there, or the statement cannot be prepared.
std::unique_ptr<BRQSqliteStatement> prepareValueRead(BRQSqliteDatabase& database, std::string* error) {
    const std::optional<std::vector<std::string>> columns = database.columnsOf("Config", error);
    if (!columns) return nullptr;
    if (columns->size() <= kValuePosition) {
        *error = "Config has no third column";
        return nullptr;
    }
    return database.prepare("select " + BRQSqliteDatabase::quotedName((*columns)[kValuePosition]) +
                                " from Config where Key = ?1",
                            error);
}

// The "Value" of the first row of `key`: nothing, with the code in `result`, when the statement
// fails or no row has the key.
std::optional<std::string> readValue(BRQSqliteDatabase& database, const std::string& key, const char* noRowText,
                                     int* result) {
    *result = BriscaResultCode::ConfigStoreFailed;
    std::string error;
    auto statement = prepareValueRead(database, &error);
    if (!statement) {
        BRQ_LOG_DEBUG("prepare failed");
        return std::nullopt;
    }
    statement->bindText(1, key);
    switch (statement->step()) {
    case BRQSqliteStatement::Step::Row:
        *result = BriscaResultCode::Success;
        return statement->columnText(0);
    case BRQSqliteStatement::Step::Done:
        BRQ_LOG_DEBUG(noRowText, key.c_str());
        return std::nullopt;
    case BRQSqliteStatement::Step::Error:
        break;
    }
    BRQ_LOG_DEBUG("query failed");
    return std::nullopt;
}

}  // namespace

BRQConfigDbManager& BRQConfigDbManager::sharedInstance() {
    static BRQConfigDbManager instance;
    return instance;
}

int BRQConfigDbManager::initWithDbPath(const std::string& path) {
    dbPath_ = path;
    return BriscaResultCode::Success;
}

BRQPhoneBookCheck BRQConfigDbManager::check(const std::string& path) {
    using Verdict = BRQPhoneBookCheck::Verdict;
    std::string error;
    bool mayPass = false;
    const std::unique_ptr<BRQSqliteDatabase> database =
        BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::ReadWrite, &error, &mayPass);
    if (!database) return {mayPass ? Verdict::Unavailable : Verdict::Unusable, error};
    const auto failed = [&](const std::string& message) -> BRQPhoneBookCheck {
        if (database->lastFailureMayPass()) return {Verdict::Unavailable, path + " cannot be read now: " + message};
        return {Verdict::Unusable, path + " is no configuration store: " + message};
    };
    // The store is the table "Config" and its indexes: a trigger would run at a write, and a view or
    // another table is nothing the store holds.
    const std::unique_ptr<BRQSqliteStatement> schema = database->prepare(
        "select type, name from sqlite_schema where not (type = 'table' and name = 'Config' collate nocase) and "
        "not (type = 'index' and tbl_name = 'Config' collate nocase) limit 1",
        &error);
    if (!schema) return failed(error);
    switch (schema->step()) {
    case BRQSqliteStatement::Step::Row:
        return {Verdict::Unusable, path + " is no configuration store: it holds the " + schema->columnText(0) + " \"" +
                                       schema->columnText(1) + "\""};
    case BRQSqliteStatement::Step::Error:
        return failed(database->errorMessage());
    case BRQSqliteStatement::Step::Done:
        break;
    }
    const std::unique_ptr<BRQSqliteStatement> firstValue = prepareValueRead(*database, &error);
    if (!firstValue) return failed(error);
    firstValue->bindText(1, "CustomerName");
    if (firstValue->step() == BRQSqliteStatement::Step::Error) return failed(database->errorMessage());
    return {};
}

int BRQConfigDbManager::getValue(std::string* value, const std::string& key) const {
    if (value == nullptr || key.empty()) {
        BRQ_LOG_DEBUG("invalid parameters");
        return BriscaResultCode::InvalidParameters;
    }
    BRQ_LOG_DEBUG("***get value from roamingcfg.dat, the key = %s", key.c_str());
    // Opened for writing also to read: a journal a write killed midway left is rolled back first.
    auto database = BRQSqliteDatabase::open(dbPath_, BRQSqliteDatabase::Mode::ReadWrite);
    if (!database) {
        BRQ_LOG_DEBUG("Failed to open roamingcfg.dat database");
        return BriscaResultCode::ConfigStoreFailed;
    }
    int result = BriscaResultCode::Success;
    std::optional<std::string> keyText;
    if (key == kCustomerID) {
        keyText = readValue(*database, "CustomerName", "Can not get CustomerName", &result);
        if (!keyText) return result;
    }
    std::optional<std::string> stored = readValue(*database, key, "no record match key: %s", &result);
    if (!stored) return result;
    database.reset();

    if (keyText && !stored->empty()) {
        std::string plain = TripleDES::doCipher(*stored, *keyText, TripleDES::kDecrypt);
        if (TripleDES::isFailureText(plain)) {
            BRQ_LOG_DEBUG("Error: %s", plain.c_str());
            return BriscaResultCode::PhoneBookQueryFailed;
        }
        stored = std::move(plain);
    }
    *value = std::move(*stored);
    return BriscaResultCode::Success;
}

int BRQConfigDbManager::setValue(const std::string& value, const std::string& key) const {
    BRQ_LOG_DEBUG("***set value to roamingcfg.dat, key = %s", key.c_str());
    if (key.empty()) return BriscaResultCode::ConfigStoreFailed;
    auto database = BRQSqliteDatabase::open(dbPath_, BRQSqliteDatabase::Mode::ReadWrite);
    if (!database) {
        BRQ_LOG_DEBUG("Failed to open roamingcfg.dat database");
        return BriscaResultCode::ConfigStoreFailed;
    }
    auto statement = database->prepare("update Config set Value = ?1 WHERE Key = ?2");
    if (!statement) {
        BRQ_LOG_DEBUG("prepare failed");
        return BriscaResultCode::ConfigStoreFailed;
    }
    statement->bindText(1, value);
    statement->bindText(2, key);
    if (statement->step() != BRQSqliteStatement::Step::Done) {
        BRQ_LOG_DEBUG("update failed");
        return BriscaResultCode::ConfigStoreFailed;
    }
    // Nothing adds a row: a key without one is left without.
    if (database->changes() == 0) BRQ_LOG_DEBUG("no record match key: %s", key.c_str());
    return BriscaResultCode::Success;
}
