#include "BRQPhoneBookDbManager.h"

#include "BRQLog.h"
#include "BRQNumberText.h"
#include "BRQPhoneBookBlockParser.h"
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQPhoneBookSsidCache.h"
#include "BRQPhoneBookSsidIndex.h"
#include "BRQPhoneBookSsidIndexBuild.h"
#include "BRQSqliteDatabase.h"
#include "BriscaResultCode.h"
#include "FileIdentity.h"
#include "Task.h"
#include "WorkerPool.h"

#include <array>
#include <charconv>
#include <functional>
#include <string_view>
#include <strings.h>

namespace {

// The "customer" columns a query may name.
constexpr std::array<std::string_view, 3> kQueryColumns = {"SSID", "CustomerName", "CountryName"};

// Positions of the "customer" columns, which rows are read by.
enum CustomerColumn {
    kId = 0,
    kSsid,
    kCustomerName,
    kCountryName,
    kLoginSettings,
    kCheckingPage,
    kCheckingPageContent,
    kLoginURLSubstr,
    kNetworkSettings,
    kRetailRate,
    kCommercialTime,
    kExpiredTime,
    kRoamingPriority,
};

bool isQueryColumn(std::string_view column) {
    for (std::string_view allowed : kQueryColumns) {
        if (column == allowed) return true;
    }
    return false;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value as "%f" writes it (six decimals), so the square's bounds are those of its text form.
double sixDecimals(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

const char* textOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : "(null)";
}

std::unique_ptr<BRQSqliteDatabase> openPhoneBook(const std::string& path, const char* failureText) {
    std::string error;
    auto database = BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::Immutable, &error);
    if (!database && failureText != nullptr) BRQ_LOG_DEBUG("%s", failureText);
    return database;
}

// Prepares the statement `sql` makes of the column names of the book's table `table`, once that
// table is found of the kind the queries read: an ordinary table whose columns hold what is stored
// (BRQSqliteDatabase::columnsOf). Nothing, logged, otherwise or when the statement cannot be
// prepared.
std::unique_ptr<BRQSqliteStatement> prepareOn(BRQSqliteDatabase& database, const char* table,
                                              const std::function<std::string(const std::vector<std::string>&)>& sql) {
    std::string error;
    const std::optional<std::vector<std::string>> columns = database.columnsOf(table, &error);
    std::unique_ptr<BRQSqliteStatement> statement = columns ? database.prepare(sql(*columns), &error) : nullptr;
    if (!statement) BRQ_LOG_DEBUG("prepare failed");
    return statement;
}

std::unique_ptr<BRQSqliteStatement> prepareOn(BRQSqliteDatabase& database, const char* table, const std::string& sql) {
    return prepareOn(database, table, [&](const std::vector<std::string>&) { return sql; });
}

// The select list of the columns at the positions `first` to `last` of a table whose columns are
// `columns`, each by its name; NULL for a position past the last column.
std::string columnsAt(const std::vector<std::string>& columns, int first, int last) {
    std::string list;
    for (int position = first; position <= last; ++position) {
        if (!list.empty()) list += ", ";
        const auto index = static_cast<std::size_t>(position);
        list += index < columns.size() ? BRQSqliteDatabase::quotedName(columns[index]) : "NULL";
    }
    return list;
}

// The statement of the "customer" rows that `condition` (a where clause and an order) selects,
// naming the columns a record is read from.
std::function<std::string(const std::vector<std::string>&)> customerRows(std::string condition) {
    return [condition = std::move(condition)](const std::vector<std::string>& columns) {
        return "select " + columnsAt(columns, kId, kRoamingPriority) + " from customer " + condition;
    };
}

// The statement of the "config" rows: name and value, the columns at positions 1 and 2.
std::string configRows(const std::vector<std::string>& columns) {
    return "select " + columnsAt(columns, 1, 2) + " from config";
}

// Reads the current row of a customerRows() statement; 1003 when a block cannot be deciphered.
int readCustomerRow(const BRQSqliteStatement& statement, BRQPhoneBookDbRecord* record) {
    const std::string ssid = statement.columnText(kSsid);
    std::string failure;
    if (!BRQPhoneBookBlockParser::readBlocks(statement.columnText(kLoginSettings), statement.columnText(kNetworkSettings),
                                             ssid, *record, &failure)) {
        BRQ_LOG_DEBUG("Error: %s", failure.c_str());
        return BriscaResultCode::PhoneBookQueryFailed;
    }
    record->set_id(BRQNumberText::intValue(statement.columnText(kId)));
    record->setSsid(ssid);
    record->setOperatorName(statement.columnText(kCustomerName));
    record->setCountryName(statement.columnText(kCountryName));
    record->setCheckingPage(statement.columnText(kCheckingPage));
    record->setCheckingPageContent(statement.columnText(kCheckingPageContent));
    record->setLoginURLSubstr(statement.columnText(kLoginURLSubstr));
    record->setRetailRate(BRQNumberText::floatValue(statement.columnText(kRetailRate)));
    record->setCommercialTime(static_cast<std::int32_t>(BRQNumberText::longLongValue(statement.columnText(kCommercialTime))));
    record->setExpiredTime(static_cast<std::int32_t>(BRQNumberText::longLongValue(statement.columnText(kExpiredTime))));
    record->setRoamingPriority(BRQNumberText::intValue(statement.columnText(kRoamingPriority)));
    return BriscaResultCode::Success;
}

// Runs a statement whose rows are single text values.
int collectTexts(BRQSqliteStatement& statement, std::vector<std::string>* values) {
    std::vector<std::string> collected;
    while (true) {
        switch (statement.step()) {
        case BRQSqliteStatement::Step::Row:
            collected.push_back(statement.columnText(0));
            break;
        case BRQSqliteStatement::Step::Done:
            *values = std::move(collected);
            return BriscaResultCode::Success;
        case BRQSqliteStatement::Step::Error:
            BRQ_LOG_DEBUG("query failed");
            return BriscaResultCode::PhoneBookQueryFailed;
        }
    }
}

// The distinct values of a "customer" column (one of kQueryColumns), ascending.
int readDistinctValues(const std::string& path, const std::string& field, std::vector<std::string>* values) {
    auto database = openPhoneBook(path, "Failed to open roamingpb.dat database");
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "customer", "select distinct " + field + " from customer order by " + field + " ASC");
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    return collectTexts(*statement, values);
}

// The phone book's SSID list: from `cache` while it stands for `file`, the identity of the book at
// `path` now (taken after `readAt`), else from the book. With `keep`, a list read from the book is
// put in the cache.
int readSsidList(const std::string& path, const BRQPhoneBookSsidCache& cache,
                 const std::optional<fnd::FileIdentity>& file, const timespec& readAt, bool keep,
                 std::vector<std::string>* values) {
    if (file) {
        if (std::optional<std::vector<std::string>> kept = cache.load(*file)) {
            *values = std::move(*kept);
            return BriscaResultCode::Success;
        }
    }
    const int result = readDistinctValues(path, "SSID", values);
    if (result == BriscaResultCode::Success && file && keep) cache.store(*file, readAt, *values);
    return result;
}

// What one look at a phone book found, and whether a failure of it came as SQLite read the file
// (rather than as the file was opened), with SQLite's message.
struct PhoneBookLook {
    BRQPhoneBookCheck check;
    bool failedReading = false;
    std::string reason;
};

// Opens the book at `path` and reads what the queries read of it: its schema holds no view and
// no trigger, its "customer" and "config" tables are of the kind the queries read, and the first
// row of each can be read.
PhoneBookLook lookAt(const std::string& path) {
    using Verdict = BRQPhoneBookCheck::Verdict;
    std::string error;
    bool mayPass = false;
    const std::unique_ptr<BRQSqliteDatabase> database =
        BRQSqliteDatabase::open(path, BRQSqliteDatabase::Mode::Immutable, &error, &mayPass);
    if (!database) return {{mayPass ? Verdict::Unavailable : Verdict::Unusable, error}, false, {}};
    const auto failed = [&](const std::string& what, const std::string& message) -> PhoneBookLook {
        if (database->lastFailureMayPass())
            return {{Verdict::Unavailable, path + " cannot be read now: " + message}, true, message};
        return {{Verdict::Unusable, path + what + message}, false, {}};
    };
    // A phone book is tables only: a view or a trigger can make a query run without end.
    const std::unique_ptr<BRQSqliteStatement> schema =
        database->prepare("select type, name from sqlite_schema where type in ('view', 'trigger') limit 1", &error);
    if (!schema) return failed(" is no phone book: ", error);
    switch (schema->step()) {
    case BRQSqliteStatement::Step::Row:
        return {{Verdict::Unusable,
                 path + " is no phone book: it holds the " + schema->columnText(0) + " \"" + schema->columnText(1) + "\""},
                false,
                {}};
    case BRQSqliteStatement::Step::Error:
        return failed(" is damaged: ", database->errorMessage());
    case BRQSqliteStatement::Step::Done:
        break;
    }
    const struct {
        const char* table;
        std::function<std::string(const std::vector<std::string>&)> firstRow;
    } tables[] = {{"customer", customerRows("limit 1")},
                  {"config", [](const std::vector<std::string>& columns) { return configRows(columns) + " limit 1"; }}};
    for (const auto& [table, firstRow] : tables) {
        const std::optional<std::vector<std::string>> columns = database->columnsOf(table, &error);
        if (!columns) return failed(" is no phone book: ", error);
        const std::unique_ptr<BRQSqliteStatement> statement = database->prepare(firstRow(*columns), &error);
        if (!statement) return failed(" is no phone book: ", error);
        if (statement->step() == BRQSqliteStatement::Step::Error) return failed(" is damaged: ", database->errorMessage());
    }
    return {};
}

}  // namespace

BRQPhoneBookDbManager& BRQPhoneBookDbManager::sharedInstance() {
    static BRQPhoneBookDbManager instance;
    return instance;
}

int BRQPhoneBookDbManager::initWithDbPath(const std::string& path) {
    {
        std::lock_guard lock(ssidIndexMutex_);
        ssidIndexBuild_.reset();
    }
    dbPath_ = path;
    return BriscaResultCode::Success;
}

int BRQPhoneBookDbManager::getRecord(BRQPhoneBookDbRecord* record, const std::string& field,
                                     const std::string& value) const {
    BRQ_LOG_DEBUG("***get phonebook record from roamingpb.dat");
    if (record == nullptr || field.empty() || value.empty()) return BriscaResultCode::PhoneBookQueryFailed;
    std::string lookupValue = value;
    if (field == "SSID") {
        const std::optional<std::string> match = fuzzyMatch(value);
        BRQ_LOG_DEBUG("finish match, the result is %s", textOrNull(match));
        if (!match) return BriscaResultCode::PhoneBookQueryFailed;
        lookupValue = *match;
    }
    if (!isQueryColumn(field)) {
        BRQ_LOG_DEBUG("prepare failed");
        return BriscaResultCode::PhoneBookQueryFailed;
    }
    auto database = openPhoneBook(dbPath_, "Failed to open customer database");
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "customer", customerRows("where " + field + " = ?1 limit 1"));
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    statement->bindText(1, lookupValue);
    switch (statement->step()) {
    case BRQSqliteStatement::Step::Row: {
        BRQPhoneBookDbRecord read;
        const int result = readCustomerRow(*statement, &read);
        if (result == BriscaResultCode::Success) *record = std::move(read);
        return result;
    }
    case BRQSqliteStatement::Step::Done:
        BRQ_LOG_DEBUG("No record match");
        return BriscaResultCode::GeneralFailure;
    case BRQSqliteStatement::Step::Error:
        break;
    }
    BRQ_LOG_DEBUG("query failed");
    return BriscaResultCode::PhoneBookQueryFailed;
}

int BRQPhoneBookDbManager::getAllRecords(std::vector<BRQPhoneBookDbRecord>* records, const std::string& field,
                                         const std::string& value) const {
    BRQ_LOG_DEBUG("***get phonebook record from roamingpb.dat");
    if (records == nullptr || field.empty() || value.empty()) return BriscaResultCode::PhoneBookQueryFailed;
    std::string lookupValue = value;
    std::string order = " order by SSID ASC";
    if (field == "SSID") {
        const std::optional<std::string> match = fuzzyMatch(value);
        BRQ_LOG_DEBUG("fuzzy match finish, the result is %s", textOrNull(match));
        if (!match) return BriscaResultCode::PhoneBookQueryFailed;
        lookupValue = *match;
        order.clear();
    }
    if (!isQueryColumn(field)) {
        BRQ_LOG_DEBUG("prepare failed");
        return BriscaResultCode::PhoneBookQueryFailed;
    }
    auto database = openPhoneBook(dbPath_, "Failed to open customer database");
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "customer", customerRows("where " + field + " = ?1" + order));
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    statement->bindText(1, lookupValue);
    std::vector<BRQPhoneBookDbRecord> read;
    while (true) {
        switch (statement->step()) {
        case BRQSqliteStatement::Step::Row: {
            BRQPhoneBookDbRecord record;
            const int result = readCustomerRow(*statement, &record);
            if (result != BriscaResultCode::Success) return result;
            read.push_back(std::move(record));
            break;
        }
        case BRQSqliteStatement::Step::Done:
            if (read.empty()) {
                BRQ_LOG_DEBUG("No record match");
                return BriscaResultCode::GeneralFailure;
            }
            *records = std::move(read);
            return BriscaResultCode::Success;
        case BRQSqliteStatement::Step::Error:
            BRQ_LOG_DEBUG("query failed");
            return BriscaResultCode::PhoneBookQueryFailed;
        }
    }
}

std::optional<std::string> BRQPhoneBookDbManager::fuzzyMatch(const std::string& ssid) const {
    const std::shared_ptr<const BRQPhoneBookSsidIndex> index = ssidIndex();
    if (!index) return std::nullopt;
    return index->resolve(ssid);
}

std::shared_ptr<const BRQPhoneBookSsidIndex> BRQPhoneBookDbManager::ssidIndex() const {
    const timespec readAt = fnd::FileIdentity::coarseNow();
    const std::optional<fnd::FileIdentity> identity = fnd::FileIdentity::of(dbPath_);
    std::shared_ptr<BRQPhoneBookSsidIndexBuild> build;
    bool started = false;
    {
        std::lock_guard lock(ssidIndexMutex_);
        if (!identity) {
            ssidIndexBuild_.reset();
        } else if (!ssidIndexBuild_ || !ssidIndexBuild_->standsFor(*identity)) {
            ssidIndexBuild_ = std::make_shared<BRQPhoneBookSsidIndexBuild>(*identity, readAt);
            started = true;
        }
        build = ssidIndexBuild_;
    }
    if (!build) {
        BRQ_LOG_DEBUG("get ssid list error");
        return nullptr;
    }
    // The list comes from the cache while it stands for the file; one read from the book is not put
    // there (the launch's own read of the list keeps it).
    const auto reader = [&]() -> BRQPhoneBookSsidIndexBuild::ListReader {
        return [path = dbPath_, cache = BRQPhoneBookSsidCache(), file = *identity, readAt] {
            BRQ_LOG_DEBUG("***get all values from roamingpb.dat, the field = %s", "SSID");
            std::optional<std::vector<std::string>> list;
            std::vector<std::string> values;
            if (readSsidList(path, cache, file, readAt, false, &values) == BriscaResultCode::Success)
                list = std::move(values);
            return list;
        };
    };
    if (fnd::Task::isTaskThread()) {
        // A task never waits for a task of the pool that has not begun (it may be queued behind
        // this one, behind every worker): a lookup made by a task builds on its own thread, also
        // when it finds a build queued by another thread, unless a worker runs that build already.
        if (!build->finished()) build->run(reader());
    } else if (started) {
        // The build holds nothing of the manager, so it is a task of the shared pool with no
        // owner. A task the pool drops unrun (the program's quit) still answers its waits, with
        // no index; a pool that has quit takes no task, and the caller builds.
        BRQPhoneBookSsidIndexBuild::ListReader read = reader();
        const std::shared_ptr<void> unbuilt(nullptr, [build](void*) {
            if (!build->finished()) build->run([] { return std::optional<std::vector<std::string>>(); });
        });
        auto task = std::make_shared<fnd::Task>([build, read, unbuilt] { build->run(read); });
        if (!fnd::WorkerPool::shared().submit(std::move(task))) build->run(read);
    }
    std::shared_ptr<const BRQPhoneBookSsidIndex> index =
        (started || !build->finished()) ? build->wait() : build->index();
    if (!index) BRQ_LOG_DEBUG("get ssid list error");
    return index;
}

int BRQPhoneBookDbManager::getAllValues(std::vector<std::string>* values, const std::string& field) const {
    if (field == "SSID") return ssidListRead()(values);
    BRQ_LOG_DEBUG("***get all values from roamingpb.dat, the field = %s", field.c_str());
    if (values == nullptr || field.empty()) return BriscaResultCode::PhoneBookQueryFailed;
    if (!isQueryColumn(field)) {
        BRQ_LOG_DEBUG("prepare failed");
        return BriscaResultCode::PhoneBookQueryFailed;
    }
    return readDistinctValues(dbPath_, field, values);
}

BRQPhoneBookDbManager::SsidListRead BRQPhoneBookDbManager::ssidListRead() const {
    return [path = dbPath_, cache = BRQPhoneBookSsidCache()](std::vector<std::string>* values) {
        BRQ_LOG_DEBUG("***get all values from roamingpb.dat, the field = %s", "SSID");
        if (values == nullptr) return BriscaResultCode::PhoneBookQueryFailed;
        const timespec readAt = fnd::FileIdentity::coarseNow();
        return readSsidList(path, cache, fnd::FileIdentity::of(path), readAt, true, values);
    };
}

int BRQPhoneBookDbManager::getAllValues(std::vector<std::string>* values, const std::string& field,
                                        const std::string& keyField, const std::string& value) const {
    if (values == nullptr || field.empty() || keyField.empty() || value.empty()) {
        BRQ_LOG_DEBUG("the parameter is invalid!");
        return BriscaResultCode::InvalidParameters;
    }
    if (!isQueryColumn(field) || !isQueryColumn(keyField)) {
        BRQ_LOG_DEBUG("prepare failed");
        return BriscaResultCode::PhoneBookQueryFailed;
    }
    auto database = openPhoneBook(dbPath_, nullptr);
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "customer",
                               "select distinct " + field + " from customer where " + keyField + " = ?1 and " + field +
                                   " is not null");
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    statement->bindText(1, value);
    return collectTexts(*statement, values);
}

int BRQPhoneBookDbManager::getConfigRecord(BRQPhoneBookDbConfigRecord* record) const {
    BRQ_LOG_DEBUG("***get phonebook config table record from roamingpb.dat");
    if (record == nullptr) return BriscaResultCode::InvalidParameters;
    auto database = openPhoneBook(dbPath_, "Failed to open customer database");
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "config", configRows);
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    BRQPhoneBookDbConfigRecord read;
    while (true) {
        switch (statement->step()) {
        case BRQSqliteStatement::Step::Row: {
            const std::string name = statement->columnText(0);
            std::string value = statement->columnText(1);
            if (equalsIgnoringCase(name, "PBVersion")) read.setPbVersion(std::move(value));
            else if (equalsIgnoringCase(name, "ReleaseNote")) read.setReleaseNote(std::move(value));
            else if (equalsIgnoringCase(name, "ReleaseDate")) read.setReleaseDate(std::move(value));
            else if (equalsIgnoringCase(name, "DefaultCheckingPage")) read.setDefaultCheckingPage(std::move(value));
            else if (equalsIgnoringCase(name, "DefaultCheckingContent")) read.setDefaultCheckingPageContent(std::move(value));
            break;
        }
        case BRQSqliteStatement::Step::Done:
            *record = std::move(read);
            return BriscaResultCode::Success;
        case BRQSqliteStatement::Step::Error:
            BRQ_LOG_DEBUG("query failed");
            return BriscaResultCode::PhoneBookQueryFailed;
        }
    }
}

BRQPhoneBookCheck BRQPhoneBookDbManager::check(const std::string& path) {
    const PhoneBookLook first = lookAt(path);
    if (first.check.verdict != BRQPhoneBookCheck::Verdict::Unavailable || !first.failedReading) return first.check;
    // SQLite may fail to read a sound file for a cause that passes (memory, an I/O error); a failure
    // that comes again as the file is read afresh is what the file holds.
    const PhoneBookLook second = lookAt(path);
    if (second.check.verdict != BRQPhoneBookCheck::Verdict::Unavailable || !second.failedReading) return second.check;
    return {BRQPhoneBookCheck::Verdict::Unusable, path + " is damaged: reading it fails again: " + second.reason};
}

BRQPhoneBookCheck BRQPhoneBookDbManager::recover(const std::string& path) {
    std::string error;
    bool mayPass = false;
    if (BRQSqliteDatabase::recoverCommitted(path, &error, &mayPass)) return {};
    return {mayPass ? BRQPhoneBookCheck::Verdict::Unavailable : BRQPhoneBookCheck::Verdict::Unusable, error};
}

int BRQPhoneBookDbManager::getCNSOptionalSSID(std::vector<std::string>* ssids, double longitude, double latitude,
                                              double scope) const {
    if (ssids == nullptr) return BriscaResultCode::InvalidParameters;
    auto database = openPhoneBook(dbPath_, "Failed to open roamingpb.dat database");
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "cns_optional",
                               "select distinct SSID from cns_optional where latitude > ?1 and latitude < ?2 and "
                               "longitude > ?3 and longitude < ?4");
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    statement->bindDouble(1, sixDecimals(latitude - scope));
    statement->bindDouble(2, sixDecimals(latitude + scope));
    statement->bindDouble(3, sixDecimals(longitude - scope));
    statement->bindDouble(4, sixDecimals(longitude + scope));
    return collectTexts(*statement, ssids);
}

int BRQPhoneBookDbManager::getCNSRequiredSSID(std::vector<std::string>* ssids) const {
    if (ssids == nullptr) return BriscaResultCode::InvalidParameters;
    auto database = openPhoneBook(dbPath_, "Failed to open roamingpb.dat database");
    if (!database) return BriscaResultCode::PhoneBookQueryFailed;
    auto statement = prepareOn(*database, "cns_required", "select distinct SSID from cns_required");
    if (!statement) return BriscaResultCode::PhoneBookQueryFailed;
    return collectTexts(*statement, ssids);
}

std::string BRQPhoneBookDbManager::dumpRecord(const BRQPhoneBookDbRecord& record) {
    return "SSID(" + record.ssid() + "),operatorName(" + record.operatorName() + "),countryName(" +
           record.countryName() + "),ccbSSID(" + std::to_string(record.ccbSSID()) + "),userNamePrefix(" +
           record.userNamePrefix() + "),userNameSuffix(" + record.userNameSuffix() + "),userNameFormat(" +
           record.userNameFormat() + "),wisprLoginPrameters(" + record.wisprLoginParameters() + "),userAgent(" +
           record.userAgent() + "),checkingPage(" + record.checkingPage() + "),checkingPageContent(" +
           record.checkingPageContent() + "),loginURLSubstr(" + record.loginURLSubstr() + "),whiteListed(" +
           std::to_string(record.whiteListed()) + "),customizedProtocol(" + record.customizedProtocol() +
           "),simWebServer(" + record.simWebServer() + ")";
}
