#pragma once

#include <string>

class TimeCardForFreeManagerDelegate;

// The time-card manager as far as the connection screen asks it for free cards. This stand-in
// sends no request yet: the daily card announces its start ("beginSong") and, on the next pass of
// the main run loop, its end ("endSong"); the movie/song card is refused at once ("getcardfailed").
// The payment and gift roads come with the time-card and points screens. Main thread only.
class TimeCardForFreeManager {
public:
    static TimeCardForFreeManager& sharedManager();

    TimeCardForFreeManagerDelegate* delegate() const { return delegate_; }
    // Not owned; may be null.
    void setDelegate(TimeCardForFreeManagerDelegate* delegate) { delegate_ = delegate; }

    // The daily free card.
    void getCardBySong();
    // The free card of a free-zone page at `url`.
    void getCardByMovieSong(const std::string& url);

    // How many free cards were asked for since start (both kinds).
    int requests() const { return requests_; }

private:
    TimeCardForFreeManager() = default;

    TimeCardForFreeManagerDelegate* delegate_ = nullptr;
    int requests_ = 0;
};
