#pragma once

#include "NotificationCenter.h"
#include "UnreadableFile.h"
#include "Value.h"

#include <mutex>
#include <vector>

namespace test_support {

// Records, while it lives, the files set aside and announced (fnd::UnreadableFile::announce), on
// any thread: each as its notification's userInfo ("path", "aside").
class SetAsideAnnouncements {
public:
    SetAsideAnnouncements()
        : token_(fnd::NotificationCenter::defaultCenter().addObserver(
              this, fnd::UnreadableFile::kSetAsideNotification, nullptr, [this](const fnd::Notification& notification) {
                  std::lock_guard lock(mutex_);
                  seen_.push_back(notification.userInfo);
              })) {}
    ~SetAsideAnnouncements() { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }
    SetAsideAnnouncements(const SetAsideAnnouncements&) = delete;
    SetAsideAnnouncements& operator=(const SetAsideAnnouncements&) = delete;

    std::vector<fnd::Value> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The announcement of `path` set aside to `aside`, as it is posted.
    static fnd::Value of(const std::string& path, const std::string& aside) {
        return fnd::Value::dictionary({{"path", path}, {"aside", aside}});
    }

private:
    mutable std::mutex mutex_;
    std::vector<fnd::Value> seen_;
    fnd::NotificationCenter::Token token_;
};

}  // namespace test_support
