/*
 * Asks the roaming library to bring the phone book to its last commit and keeps a marker file
 * beside it from one start to the next. recover() turns a second Unavailable result in a row into
 * Unusable while the marker stands. settle() creates the marker when an unrecovered book still
 * stands and removes it otherwise. Call recover(), when the book stands, before settle().
 */
#include "RoamingBookRecovery.h"

#include "BriscaWifiRoaming.h"
#include "FileManager.h"
#include "Log.h"

#include <filesystem>
#include <system_error>

namespace {

// What cannot be looked at counts as standing there.
bool stands(const std::string& path) {
    return fnd::FileManager::presence(path) != fnd::FileManager::Presence::Absent;
}

}  // namespace

RoamingBookRecovery::RoamingBookRecovery(std::string book) : book_(std::move(book)), marker_(book_ + ".unrecovered") {}

BRQPhoneBookCheck RoamingBookRecovery::recover() {
    BRQPhoneBookCheck recovered = BriscaWifiRoaming::recoverPhoneBook(book_);
    // Any verdict but Usable, including Unavailable, counts as unrecovered for settle().
    recovered_ = recovered.verdict == BRQPhoneBookCheck::Verdict::Usable;
    if (recovered.verdict == BRQPhoneBookCheck::Verdict::Unavailable && stands(marker_)) {
        recovered.verdict = BRQPhoneBookCheck::Verdict::Unusable;
        recovered.cause += "; the last start could not bring it to its last commit either";
    }
    return recovered;
}

bool RoamingBookRecovery::settle() {
    // With no recover() call, recovered_ keeps its default of true, so this is false and a marker
    // left by an earlier start gets removed.
    const bool unrecovered = !recovered_ && stands(book_);
    std::string error;
    if (unrecovered && !stands(marker_)) {
        if (!fnd::FileManager::writeAtomically(marker_, "", &error))
            fnd::Log::warning("roaming phone book: the next start will not know that this one could not bring it to "
                              "its last commit: " + error);
    } else if (!unrecovered && stands(marker_)) {
        std::error_code code;
        if (!std::filesystem::remove(marker_, code))
            fnd::Log::warning("roaming phone book: " + marker_ + " could not be removed: " + code.message());
    }
    return unrecovered;
}
