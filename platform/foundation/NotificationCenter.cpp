#include "NotificationCenter.h"

#include <atomic>

namespace fnd {

struct NotificationCenter::Registration {
    Token token;
    const void* observer;
    std::string name;
    const void* object;
    Callback callback;
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter instance;
    return instance;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* observer, std::string name,
                                                          const void* object, Callback callback) {
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = std::move(name);
    registration->object = object;
    registration->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    registration->token = nextToken_++;
    registrations_.push_back(registration);
    return registration->token;
}

template <typename Match>
void NotificationCenter::removeMatching(Match match) {
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& registration) {
            if (!match(*registration))
                return false;
            registration->active = false;
            removed.push_back(registration);
            return true;
        });
    }
    // The callbacks are released here, outside the lock (a delivery under way keeps its own copy).
}

void NotificationCenter::removeObserver(Token token) {
    removeMatching([token](const Registration& registration) { return registration.token == token; });
}

void NotificationCenter::removeObserver(const void* observer) {
    removeMatching([observer](const Registration& registration) { return registration.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    removeMatching([&](const Registration& registration) {
        return registration.observer == observer && registration.name == name;
    });
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    std::vector<std::shared_ptr<Registration>> receivers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_)
            if (registration->name == name && (registration->object == nullptr || registration->object == object))
                receivers.push_back(registration);
    }
    const Notification notification{name, object, std::move(userInfo)};
    for (const auto& registration : receivers)
        if (registration->active)
            registration->callback(notification);
}

}  // namespace fnd
