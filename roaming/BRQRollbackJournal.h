#pragma once

#include <optional>
#include <string>

struct sqlite3_file;

// The rollback journal beside a database, judged from its first header and its tail before SQLite
// may play it into the database (the journal's layout: an 8-byte magic, the record count, a nonce,
// the database's size in pages before the transaction, the sector size and the page size, all
// 32-bit big-endian, then the page records; an optional last record names a super-journal: the
// name, its length, a checksum and the magic again). The roaming databases never take part in a
// transaction across databases, and no writer of theirs changes their page size, so a journal of
// theirs neither names a super-journal nor holds pages of another size than the database's. Either
// kind is refused, more strictly than SQLite would refuse it, on purpose:
// - SQLite takes a super-journal's name only when its length is not 0 and fits both a path and the
//   journal before it, and the name's bytes add up to the checksum; otherwise it takes the record
//   for one a crash tore and plays the journal as one that names nothing. With a name that holds,
//   it looks for the file named, reads it whole, looks into every journal it lists and deletes it.
//   The check refuses a journal on the magic and a length not 0 at its end alone: no writer of these
//   databases ends a journal so, whether the rest of the record holds or not, and the last 16 bytes
//   tell it without a name of up to a path's length read out of the journal.
// - SQLite plays a journal in the page size of its header, whatever the database's header says, and
//   cuts the database to the original size in those pages: the journal of a page-size change
//   (PRAGMA page_size, then VACUUM) rolls back soundly. A journal of these databases in another
//   page size than the database's comes from no writer of theirs, and its pages are not played into
//   them.
// A first header whose original size is longer than the database by more pages than the journal
// holds is refused as well: SQLite would grow the database to that size (200,000,000 pages make a
// sparse file of 800 GB). Each refusal is a rollback that is not done.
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
    // SQLite takes for one a crash tore). A journal that ends as one naming a super-journal does (the
    // magic, a length not 0) is refused whatever its header holds. Reads only the journal's first
    // header and last 16 bytes, and the database's header.
    static std::optional<Failure> check(int journal, const std::string& journalPath, sqlite3_file* database);
};
