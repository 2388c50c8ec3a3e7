#include "BRQSqliteStatement.h"

#include <sqlite3.h>

BRQSqliteStatement::BRQSqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}

BRQSqliteStatement::~BRQSqliteStatement() {
    sqlite3_finalize(statement_);
}

bool BRQSqliteStatement::bindText(int index, std::string_view text) {
    return sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool BRQSqliteStatement::bindDouble(int index, double value) {
    return sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
}

BRQSqliteStatement::Step BRQSqliteStatement::step() {
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

void BRQSqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string BRQSqliteStatement::columnText(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}
