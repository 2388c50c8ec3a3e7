#include "Network.h"

#include "CardStore.h"

namespace lab {

Network::Network(std::shared_ptr<CardStore> cards) : cards_(std::move(cards)) {}

std::string Network::deviceOf(const RecordedRequest& request)
{
    return devices_.of(request);
}

void Network::open(const std::string& device, const std::string& gateway, Session session)
{
    std::lock_guard lock(mutex_);
    const Key key{device, gateway};
    if (const auto earlier = sessions_.find(key); earlier != sessions_.end() && !earlier->second.session.card.empty())
        cards_->stopUse(earlier->second.session.card);
    if (!session.card.empty())
        cards_->startUse(session.card);
    sessions_[key] = Entry{std::move(session), ++opened_};
}

bool Network::close(const std::string& device, const std::string& gateway)
{
    std::lock_guard lock(mutex_);
    openToEveryone_.erase(gateway);
    const auto found = sessions_.find({device, gateway});
    if (found == sessions_.end())
        return false;
    if (!found->second.session.card.empty())
        cards_->stopUse(found->second.session.card);
    sessions_.erase(found);
    return true;
}

void Network::closeAll(const std::string& gateway)
{
    std::lock_guard lock(mutex_);
    openToEveryone_.erase(gateway);
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->first.second != gateway) {
            ++it;
            continue;
        }
        if (!it->second.session.card.empty())
            cards_->stopUse(it->second.session.card);
        it = sessions_.erase(it);
    }
}

void Network::endSpentSessions()
{
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const std::string& card = it->second.session.card;
        const auto left = card.empty() ? std::nullopt : cards_->find(card);
        if (!card.empty() && (!left || left->seconds <= 0)) {
            cards_->stopUse(card);
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Network::isOpen(const std::string& device)
{
    std::lock_guard lock(mutex_);
    if (!openToEveryone_.empty())
        return true;
    endSpentSessions();
    for (const auto& [key, entry] : sessions_) {
        if (key.first == device)
            return true;
    }
    return false;
}

std::optional<Network::Session> Network::session(const std::string& device, const std::string& gateway)
{
    std::lock_guard lock(mutex_);
    endSpentSessions();
    const auto found = sessions_.find({device, gateway});
    return found == sessions_.end() ? std::nullopt : std::optional<Session>(found->second.session);
}

void Network::setOpenToEveryone(const std::string& gateway, bool open)
{
    std::lock_guard lock(mutex_);
    if (open)
        openToEveryone_.insert(gateway);
    else
        openToEveryone_.erase(gateway);
}

bool Network::anyoneOnlineAt(const std::string& gateway)
{
    std::lock_guard lock(mutex_);
    if (openToEveryone_.count(gateway) != 0)
        return true;
    endSpentSessions();
    for (const auto& [key, entry] : sessions_) {
        if (key.second == gateway)
            return true;
    }
    return false;
}

std::string Network::latestUserAt(const std::string& gateway)
{
    std::lock_guard lock(mutex_);
    endSpentSessions();
    const Entry* latest = nullptr;
    for (const auto& [key, entry] : sessions_) {
        if (key.second == gateway && (latest == nullptr || entry.order > latest->order))
            latest = &entry;
    }
    return latest ? latest->session.user : std::string();
}

} // namespace lab
