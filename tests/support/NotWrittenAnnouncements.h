#pragma once

#include "NotificationCenter.h"
#include "UnreadableFile.h"

#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// Records, while it lives, the files whose store could not write them because they could not be
// read (fnd::UnreadableFile::announceNotWritten), on any thread: the path of each announcement.
class NotWrittenAnnouncements {
public:
    NotWrittenAnnouncements()
        : token_(fnd::NotificationCenter::defaultCenter().addObserver(
              this, fnd::UnreadableFile::kNotWrittenNotification, nullptr, [this](const fnd::Notification& notification) {
                  std::lock_guard lock(mutex_);
                  seen_.push_back(notification.userInfo["path"].stringValue());
              })) {}
    ~NotWrittenAnnouncements() { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }
    NotWrittenAnnouncements(const NotWrittenAnnouncements&) = delete;
    NotWrittenAnnouncements& operator=(const NotWrittenAnnouncements&) = delete;

    std::vector<std::string> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
    fnd::NotificationCenter::Token token_;
};

}  // namespace test_support
