/*
 * Keeps points accounts under one mutex, by device (cuid) or by phone. A call gives a phone, or an
 * empty phone to fall back on the one bound to the device. The account is the phone's when a phone
 * results, else the device's. Accounts open on first credit or debit with the every-balance, or
 * zero. Binding moves a device's balance and history onto the phone's account. History entries are
 * numbered by one counter across all accounts and dated by the set time or the clock.
 */
#include "PointsBook.h"

#include "Clock.h"
#include "DateFormat.h"

#include <algorithm>

namespace lab {

// Expects mutex_ held; a given phone wins over the bound one, so ("d1", "p") is p's account even
// when d1 is bound to another phone.
std::string PointsBook::phoneLocked(const std::string& cuid, const std::string& phone) const
{
    if (!phone.empty())
        return phone;
    const auto bound = bound_.find(cuid);
    return bound == bound_.end() ? std::string() : bound->second;
}

std::string PointsBook::phoneOf(const std::string& cuid, const std::string& phone) const
{
    std::lock_guard lock(mutex_);
    return phoneLocked(cuid, phone);
}

std::string PointsBook::boundPhone(const std::string& cuid) const
{
    return phoneOf(cuid, "");
}

bool PointsBook::knowsDevice(const std::string& cuid) const
{
    std::lock_guard lock(mutex_);
    return devices_.count(cuid) != 0;
}

bool PointsBook::knowsPhone(const std::string& phone) const
{
    std::lock_guard lock(mutex_);
    return phones_.count(phone) != 0;
}

bool PointsBook::openDevice(const std::string& cuid)
{
    std::lock_guard lock(mutex_);
    return devices_.emplace(cuid, opened()).second;
}

PointsBook::Account PointsBook::opened() const
{
    Account account;
    account.balance = everyBalance_.value_or(0);
    return account;
}

PointsBook::Account& PointsBook::account(const std::string& cuid, const std::string& phone)
{
    const std::string owner = phoneLocked(cuid, phone);
    // The key is the phone when there is one, else the cuid; emplace opens the account only when
    // absent and leaves an existing one untouched.
    auto& accounts = owner.empty() ? devices_ : phones_;
    return accounts.emplace(owner.empty() ? cuid : owner, opened()).first->second;
}

// Unlike account(), opens nothing: an unknown owner gives null.
const PointsBook::Account* PointsBook::find(const std::string& cuid, const std::string& phone) const
{
    const std::string owner = phoneLocked(cuid, phone);
    const auto& accounts = owner.empty() ? devices_ : phones_;
    const auto found = accounts.find(owner.empty() ? cuid : owner);
    return found == accounts.end() ? nullptr : &found->second;
}

void PointsBook::record(Account& account, int type, std::int64_t points, const std::string& description)
{
    account.history.push_back({++entries_, description, fnd::DateFormat("yyyy-MM-dd").format(now_.value_or(fnd::Clock::now())),
                               type, points});
}

std::int64_t PointsBook::balance(const std::string& cuid, const std::string& phone) const
{
    std::lock_guard lock(mutex_);
    const Account* found = find(cuid, phone);
    // An unopened account reads as the balance it would open with, the every-balance or 0.
    return found ? found->balance : everyBalance_.value_or(0);
}

std::int64_t PointsBook::credit(const std::string& cuid, const std::string& phone, std::int64_t points,
                                const std::string& description)
{
    std::lock_guard lock(mutex_);
    Account& target = account(cuid, phone);
    target.balance += points;
    record(target, kEarned, points, description);
    return target.balance;
}

std::optional<std::int64_t> PointsBook::debit(const std::string& cuid, const std::string& phone, std::int64_t points,
                                              const std::string& description)
{
    std::lock_guard lock(mutex_);
    Account& source = account(cuid, phone);
    // A debit above the balance changes nothing and gives no value, though account() has already
    // opened the account.
    if (source.balance < points)
        return std::nullopt;
    source.balance -= points;
    record(source, kSpent, points, description);
    return source.balance;
}

std::vector<PointsBook::Entry> PointsBook::history(const std::string& cuid, const std::string& phone) const
{
    std::lock_guard lock(mutex_);
    const Account* found = find(cuid, phone);
    std::vector<Entry> entries = found ? found->history : std::vector<Entry>{};
    // Newest first by entry number; entries moved over by bind keep their numbers and so sort
    // among the phone's own.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id > b.id; });
    return entries;
}

void PointsBook::bind(const std::string& cuid, const std::string& phone)
{
    std::lock_guard lock(mutex_);
    Account& target = phones_.emplace(phone, opened()).first->second;
    // Rebinding the same phone moves nothing. Otherwise the device's balance and history are added
    // to the phone's and the device account is reset but kept, e.g. device 30 and phone 10 become
    // phone 40 and a fresh device account.
    if (bound_[cuid] != phone) {
        const auto device = devices_.find(cuid);
        if (device != devices_.end()) {
            target.balance += device->second.balance;
            target.history.insert(target.history.end(), device->second.history.begin(), device->second.history.end());
            device->second = Account{};
        }
    }
    bound_[cuid] = phone;
}

void PointsBook::setDevicePoints(const std::string& cuid, std::int64_t points)
{
    std::lock_guard lock(mutex_);
    // Opens the account if needed with only the balance set, adding no history entry.
    devices_[cuid].balance = points;
}

void PointsBook::setPhonePoints(const std::string& phone, std::int64_t points)
{
    std::lock_guard lock(mutex_);
    phones_[phone].balance = points;
}

std::int64_t PointsBook::devicePoints(const std::string& cuid) const
{
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(cuid);
    // Unlike balance(), an unopened account reads 0 here, not the every-balance.
    return found == devices_.end() ? 0 : found->second.balance;
}

std::int64_t PointsBook::phonePoints(const std::string& phone) const
{
    std::lock_guard lock(mutex_);
    const auto found = phones_.find(phone);
    return found == phones_.end() ? 0 : found->second.balance;
}

void PointsBook::setEveryBalance(std::int64_t points)
{
    std::lock_guard lock(mutex_);
    everyBalance_ = points;
    // Overwrites the balance of every opened account, keeping histories; accounts opened later
    // start with it too.
    for (auto* accounts : {&devices_, &phones_}) {
        for (auto& [owner, account] : *accounts)
            account.balance = points;
    }
}

double PointsBook::now() const
{
    std::lock_guard lock(mutex_);
    return now_.value_or(fnd::Clock::now());
}

void PointsBook::setNow(double secondsSince1970)
{
    std::lock_guard lock(mutex_);
    now_ = secondsSince1970;
}

} // namespace lab
