#include "TimeCardForFreeManager.h"

#include "Dispatch.h"
#include "NotificationCenter.h"

TimeCardForFreeManager& TimeCardForFreeManager::sharedManager() {
    static TimeCardForFreeManager instance;
    return instance;
}

void TimeCardForFreeManager::getCardBySong() {
    ++requests_;
    fnd::NotificationCenter::defaultCenter().post("beginSong");
    fnd::Dispatch::asyncMain([] { fnd::NotificationCenter::defaultCenter().post("endSong"); });
}

void TimeCardForFreeManager::getCardByMovieSong(const std::string& url) {
    (void)url;
    ++requests_;
    fnd::NotificationCenter::defaultCenter().post("getcardfailed");
}
