#include "CardStore.h"

#include "Clock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace lab {

namespace {

bool digitsFrom(const std::string& text, std::size_t start, std::size_t count)
{
    return text.size() == start + count
           && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                          [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

bool CardStore::isCardNumber(const std::string& name)
{
    if (name.size() > 2 && std::toupper(static_cast<unsigned char>(name[0])) == 'C'
        && std::toupper(static_cast<unsigned char>(name[1])) == 'H')
        return digitsFrom(name, 2, 9);
    return !name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == 'W' && digitsFrom(name, 1, 11);
}

int CardStore::daysOf(const std::string& validity)
{
    return std::atoi(validity.c_str());
}

long long CardStore::left(const Entry& entry, double now)
{
    if (!entry.usedSince)
        return entry.card.seconds;
    return std::max(0LL, entry.card.seconds - static_cast<long long>(std::floor(now - *entry.usedSince)));
}

void CardStore::add(Card card)
{
    std::lock_guard lock(mutex_);
    const std::string number = card.number;
    cards_[number] = Entry{std::move(card), std::nullopt};
}

CardStore::Card CardStore::issue(std::string number, std::string password, int minutes, int days)
{
    Card card{std::move(number), std::move(password), 60LL * minutes, fnd::Clock::now() + double(days) * kDaySeconds};
    add(card);
    return card;
}

bool CardStore::topUp(const std::string& number, int minutes, int days)
{
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(number);
    if (found == cards_.end())
        return false;
    found->second.card.seconds += 60LL * minutes;
    found->second.card.expiry = std::max(found->second.card.expiry, fnd::Clock::now() + double(days) * kDaySeconds);
    return true;
}

std::optional<CardStore::Card> CardStore::find(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(number);
    if (found == cards_.end())
        return std::nullopt;
    Card card = found->second.card;
    card.seconds = left(found->second, fnd::Clock::now());
    return card;
}

CardStore::Check CardStore::check(const std::string& number, const std::string& password) const
{
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(number);
    if (found == cards_.end())
        return Check::Unknown;
    const Entry& entry = found->second;
    const double now = fnd::Clock::now();
    if (entry.card.password != password)
        return Check::WrongPassword;
    if (entry.card.expiry <= now)
        return Check::Expired;
    if (left(entry, now) <= 0)
        return Check::NoTimeLeft;
    return entry.usedSince ? Check::InUse : Check::Good;
}

void CardStore::startUse(const std::string& number)
{
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(number);
    if (found != cards_.end() && !found->second.usedSince)
        found->second.usedSince = fnd::Clock::now();
}

void CardStore::stopUse(const std::string& number)
{
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(number);
    if (found == cards_.end() || !found->second.usedSince)
        return;
    found->second.card.seconds = left(found->second, fnd::Clock::now());
    found->second.usedSince.reset();
}

bool CardStore::inUse(const std::string& number) const
{
    std::lock_guard lock(mutex_);
    const auto found = cards_.find(number);
    return found != cards_.end() && found->second.usedSince.has_value();
}

} // namespace lab
