#pragma once

#include "NotificationCenter.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace commerce_test {

// Records the named notifications it listens to, in the order they were posted.
class NotificationLog {
public:
    explicit NotificationLog(std::initializer_list<const char*> names) {
        for (const char* name : names)
            tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                this, name, nullptr, [this](const fnd::Notification& note) {
                    posted_.push_back(note.name);
                    userInfos_.push_back(note.userInfo);
                }));
    }
    ~NotificationLog() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    const std::vector<std::string>& posted() const { return posted_; }
    // The user info of each, in the same order.
    const std::vector<fnd::Value>& userInfos() const { return userInfos_; }
    void clear() {
        posted_.clear();
        userInfos_.clear();
    }

private:
    std::vector<fnd::NotificationCenter::Token> tokens_;
    std::vector<std::string> posted_;
    std::vector<fnd::Value> userInfos_;
};

}  // namespace commerce_test
