#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3_stmt;

// One prepared SQLite statement of a BRQSqliteDatabase; finalized when destroyed. Values reach the
// statement only through bound parameters.
class BRQSqliteStatement {
public:
    enum class Step { Row, Done, Error };

    explicit BRQSqliteStatement(sqlite3_stmt* statement);
    ~BRQSqliteStatement();
    BRQSqliteStatement(const BRQSqliteStatement&) = delete;
    BRQSqliteStatement& operator=(const BRQSqliteStatement&) = delete;

    // Parameters count from 1, as in the statement text's "?1", "?2"...
    bool bindText(int index, std::string_view text);
    bool bindDouble(int index, double value);

    Step step();
    // Makes the statement ready to run again with new bindings.
    void reset();

    // The column of the current row as text, as its bytes stand; SQL NULL reads as empty text.
    std::string columnText(int column) const;

private:
    sqlite3_stmt* statement_;
};
