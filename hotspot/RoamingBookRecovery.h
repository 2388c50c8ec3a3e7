#pragma once

#include "BRQPhoneBookCheck.h"

#include <string>

// Brings the roaming phone book to its last commit as the roaming manager's set-up looks at it
// (BriscaWifiRoaming::recoverPhoneBook), and remembers from one set-up to the next (one a start)
// that it could not. A book left so holds in its file what a writer never committed: it is never
// read, and roaming goes without it. A cause that may pass (an I/O error, out of descriptors, a
// lock another process holds) is given one start to pass; found again at the next set-up, it is
// none that passes, and the book is unusable (to be set aside, the bundle's book taken).
//
// The memory is a file beside the book, "<book>.unrecovered", which stands exactly while a book a
// set-up could not bring to its last commit stands at its name: made as such a set-up ends
// (settle()), removed by the first set-up that ends without one (the book brought to its last
// commit, set aside, or gone). Only whether something stands at that name is looked at.
class RoamingBookRecovery {
public:
    explicit RoamingBookRecovery(std::string book);

    // Usable when the book is at its last commit now (there was nothing to bring in, or it was
    // brought in); unavailable when a cause that may pass kept it from it, the first set-up in a
    // row to find so; unusable when the cause does not pass, or when the last set-up could not
    // bring the book to its last commit either (the cause then says so).
    BRQPhoneBookCheck recover();
    // Once the set-up has dealt with the book (set it aside, or kept it): whether a book recover()
    // could not bring to its last commit still stands at its name, kept so in the memory for the
    // next set-up. Without a recover() (nothing stood at the book's name), false.
    bool settle();

private:
    std::string book_;
    std::string marker_;
    bool recovered_ = true;
};
