#pragma once

#include "Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fnd {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, or null
    Value userInfo;
};

// Named notifications delivered synchronously on the posting thread, in the order the observers
// were added. Observers, senders and object filters are plain addresses, never dereferenced.
// Observers may be added and removed from any thread and inside callbacks: an observer removed
// while a notification is being delivered is not called for it any more; one added meanwhile
// gets the next notification.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `callback` gets the notifications called `name` whose object is `object`, or every one
    // called `name` when `object` is null.
    Token addObserver(const void* observer, std::string name, const void* object, Callback callback);
    void removeObserver(Token token);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(const std::string& name, const void* object = nullptr, Value userInfo = {});

private:
    struct Registration;
    template <typename Match>
    void removeMatching(Match match);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    Token nextToken_ = 1;
};

}  // namespace fnd
