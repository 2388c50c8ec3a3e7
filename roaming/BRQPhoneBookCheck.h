#pragma once

#include <string>

// What a look at a phone book file found (also at a configuration store: BRQConfigDbManager::check).
struct BRQPhoneBookCheck {
    enum class Verdict {
        // The queries can read it.
        Usable,
        // It was looked at and is no phone book: no regular file, no database, damaged, or holding
        // another kind of schema than the queries read. It stays so until it is replaced.
        Unusable,
        // It could not be read this time (out of descriptors or memory, an I/O error, a lock held
        // by a writer): it may be a sound phone book.
        Unavailable,
    };

    Verdict verdict = Verdict::Usable;
    // Why it is not usable; empty when it is.
    std::string cause;
};
