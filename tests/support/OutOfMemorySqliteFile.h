#pragma once

#include <string>

namespace test_support {

// The bytes of a damaged SQLite file of 1,743 bytes on which SQLite's own reader answers "out of
// memory" (SQLITE_NOMEM) to every statement, at every try: its schema table (an interior page of
// 512-byte pages) leads to a leaf whose one record announces a payload of almost 4 GiB, which
// SQLite sets out to allocate as it reads the schema.
inline std::string outOfMemorySqliteFile() {
    std::string file(1743, '\0');
    const auto put = [&](std::size_t offset, std::string bytes) { file.replace(offset, bytes.size(), bytes); };
    put(0, std::string("SQLite format 3\0", 16));
    put(16, std::string("\x02\x00", 2));  // pages of 512 bytes
    put(21, "\x40\x20\x20");              // the payload fractions every file has
    // Page 1, after the file's header: an interior table page of one cell (at 0x1fb) whose child
    // is page 4.
    put(0x64, "\x05");
    put(0x68, "\x01");
    put(0x70, "\x01\xfb");
    put(0x1fe, "\x04");
    // Page 4, cut short by the end of the file: a leaf table page of one cell (at 0xc8), whose
    // payload size is 0xffffffe9 bytes, followed by the row's key (0) and its header's size.
    put(0x600, "\x0d");
    put(0x604, "\x01");
    put(0x609, "\xc8");
    put(0x6c8, "\xff\xff\xff\xff\x69");
    put(0x6ce, "\x75");
    return file;
}

}  // namespace test_support
