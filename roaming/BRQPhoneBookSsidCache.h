#pragma once

#include "FileIdentity.h"

#include <time.h>

#include <optional>
#include <string>
#include <vector>

// The distinct SSID list of a phone book kept in a small file of its own (a binary property list
// in the container's caches), so that a launch learns which networks are partners' without opening
// the phone book: that query alone brings most of SQLite's code into memory. The list is stored
// with the identity of the phone-book file it was read from and the moment of that read; it stands
// for the file only while the file keeps that identity and had last changed before the read. The
// SSIDs come back byte for byte as stored, and a list is read and written in time proportional to
// its length.
class BRQPhoneBookSsidCache {
public:
    // The cache file in the container's caches folder.
    BRQPhoneBookSsidCache();
    explicit BRQPhoneBookSsidCache(std::string path);

    // The stored list, when it stands for the phone book whose identity is now `file`.
    std::optional<std::vector<std::string>> load(const fnd::FileIdentity& file) const;
    // Keeps `ssids`, read from `file` at `readAt` (fnd::FileIdentity::coarseNow() before the
    // read). A list that cannot be written is logged and left to be read again next time.
    void store(const fnd::FileIdentity& file, const timespec& readAt, const std::vector<std::string>& ssids) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
