#pragma once

#include <optional>
#include <string>

struct sqlite3_file;

// The rollback journal beside a database, judged from its first header and its tail before SQLite
// may play it into the database (the journal's layout: an 8-byte magic, the record count, a nonce,
// the database's size in pages before the transaction, the sector size and the page size, all
// 32-bit big-endian, then the page records; an optional last record names a super-journal: the
// name, its length, a checksum and the magic again). The roaming databases never take part in a
// transaction across databases, so a journal of theirs never names a super-journal: SQLite would
// look for the file named, read it whole with every journal it lists, and delete it. Nor does a
// writer of theirs leave a first header whose page size is not the database's, or whose original
// size is longer than the database by more pages than the journal holds: SQLite would write pages of
// another size over the database, or grow it to that size (200,000,000 pages make a sparse file of
// 800 GB). Each is a rollback that cannot be done.
class BRQRollbackJournal {
public:
    BRQRollbackJournal() = delete;

    struct Failure {
        std::string cause;
        bool mayPass = false;  // a read failed: nothing is known of the journal
    };

    // Why the journal open as `journal` (a regular file, named `journalPath` in causes) may not be
    // played into the database whose main file SQLite has open as `database`; nothing when SQLite
    // may play it, or would play nothing (a header without the magic, or with a page or sector size
    // SQLite takes for one a crash tore). A journal that names a super-journal is refused whatever
    // its header holds. Reads only the journal's first header and last 16 bytes, and the database's
    // header.
    static std::optional<Failure> check(int journal, const std::string& journalPath, sqlite3_file* database);
};
