#include "BRQRollbackJournal.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::array<unsigned char, 8> kJournalMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// Magic, record count, nonce, original size in pages, sector size, page size.
constexpr std::size_t kHeaderBytes = 28;
// Name length, checksum, magic: the end of a journal that names a super-journal.
constexpr std::size_t kTailBytes = 16;
// The database's header: its text "SQLite format 3" and NUL, then its page size at offset 16.
constexpr std::size_t kDatabaseHeaderBytes = 18;
constexpr char kDatabaseMagic[] = "SQLite format 3";
// SQLite's largest page size and sector size.
constexpr std::uint32_t kMostBytes = 65536;
// The page number and checksum around each page of a journal record.
constexpr std::uint32_t kRecordOverhead = 8;

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

bool isPowerOfTwoIn(std::uint32_t value, std::uint32_t least, std::uint32_t most) {
    return value >= least && value <= most && (value & (value - 1)) == 0;
}

bool startsWithMagic(const unsigned char* bytes) {
    return std::equal(kJournalMagic.begin(), kJournalMagic.end(), bytes);
}

// Reads `count` bytes at `offset` of `fd`: false, with the cause in errno, when a read fails or
// the file ends first (errno 0).
bool readAt(int fd, unsigned char* into, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = 0;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

BRQRollbackJournal::Failure readFailure(const std::string& path) {
    return {path + " cannot be read: " + (errno != 0 ? std::strerror(errno) : "it ended early"), true};
}

}  // namespace

std::optional<BRQRollbackJournal::Failure> BRQRollbackJournal::check(int journal, const std::string& journalPath,
                                                                      sqlite3_file* database) {
    struct stat status {};
    if (::fstat(journal, &status) != 0) return readFailure(journalPath);
    const std::uint64_t size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));

    if (size >= kTailBytes) {
        std::array<unsigned char, kTailBytes> tail{};
        if (!readAt(journal, tail.data(), tail.size(), static_cast<off_t>(size - kTailBytes))) return readFailure(journalPath);
        // SQLite would also want the name's length to fit and its checksum to add up before it took
        // the name; a journal of these databases never ends so at all (BRQRollbackJournal.h).
        if (startsWithMagic(tail.data() + 8) && bigEndian32(tail.data()) != 0)
            return Failure{journalPath + " names another file (a super-journal), which no journal of this database does"};
    }
    if (size < kHeaderBytes) return std::nullopt;
    std::array<unsigned char, kHeaderBytes> header{};
    if (!readAt(journal, header.data(), header.size(), 0)) return readFailure(journalPath);
    if (!startsWithMagic(header.data())) return std::nullopt;
    const std::uint32_t originalPages = bigEndian32(header.data() + 16);
    const std::uint32_t sectorSize = bigEndian32(header.data() + 20);
    std::uint32_t pageSize = bigEndian32(header.data() + 24);

    std::array<unsigned char, kDatabaseHeaderBytes> databaseHeader{};
    sqlite3_int64 databaseSize = 0;
    // Read through SQLite's own descriptor of the database: closing another would end the locks this
    // process holds on it.
    int result = database->pMethods->xRead(database, databaseHeader.data(), static_cast<int>(databaseHeader.size()), 0);
    if (result == SQLITE_IOERR_SHORT_READ) result = SQLITE_OK;
    if (result == SQLITE_OK) result = database->pMethods->xFileSize(database, &databaseSize);
    if (result != SQLITE_OK) return Failure{journalPath + ": its database cannot be read: " + sqlite3_errstr(result), true};
    const std::uint32_t storedPageSize = static_cast<std::uint32_t>(databaseHeader[16]) << 8 | databaseHeader[17];
    // 1 stands for 65,536.
    const std::uint32_t databasePageSize = storedPageSize == 1 ? kMostBytes : storedPageSize;
    if (std::memcmp(databaseHeader.data(), kDatabaseMagic, sizeof kDatabaseMagic) != 0 ||
        !isPowerOfTwoIn(databasePageSize, 512, kMostBytes))
        return Failure{journalPath + " stands beside a file that is no database"};

    // Writers before SQLite 3.5.8 left the page size 0: the database's.
    if (pageSize == 0) pageSize = databasePageSize;
    // SQLite takes a size out of range for a header a crash tore, and plays nothing.
    if (!isPowerOfTwoIn(pageSize, 512, kMostBytes) || !isPowerOfTwoIn(sectorSize, 32, kMostBytes)) return std::nullopt;
    if (pageSize != databasePageSize) {
        return Failure{journalPath + " holds pages of " + std::to_string(pageSize) + " bytes, its database's are " +
                       std::to_string(databasePageSize)};
    }
    // The pages past the database's end that a rollback brings back are all in the journal.
    const std::uint64_t databasePages = (static_cast<std::uint64_t>(databaseSize) + pageSize - 1) / pageSize;
    const std::uint64_t records = (size - std::min<std::uint64_t>(size, sectorSize)) / (pageSize + kRecordOverhead);
    if (originalPages > databasePages + records) {
        return Failure{journalPath + " would make its database " + std::to_string(originalPages) + " pages long, more than its " +
                       std::to_string(databasePages) + " pages and the " + std::to_string(records) + " the journal holds"};
    }
    return std::nullopt;
}
