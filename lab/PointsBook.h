#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// The operator's points ledger: one account per device (its "cuid") and one per phone, each with
// its balance and its history. A device uses its own account until a phone is bound to it; the
// binding moves the device's points and history into the phone's account, which the device uses
// from then on. Every points service (registration, sign-in, share rewards, binding, the points
// shop, the history, the Explore content, the daily card) reads and writes these accounts.
// Dates are fnd::Clock's (virtual in tests) unless setNow() fixed them. Safe to use from every
// server thread.
class PointsBook {
public:
    struct Entry {
        int id = 0;  // larger is newer
        std::string description;
        std::string date;  // "yyyy-MM-dd"
        int type = 1;      // kEarned or kSpent
        std::int64_t points = 0;
    };
    static constexpr int kEarned = 1;
    static constexpr int kSpent = 2;

    // The phone a request is about: `phone` when given, else the one bound to `cuid` (or "").
    std::string phoneOf(const std::string& cuid, const std::string& phone) const;
    std::string boundPhone(const std::string& cuid) const;
    bool knowsDevice(const std::string& cuid) const;
    bool knowsPhone(const std::string& phone) const;
    // Opens the device's account (no points) when it has none; true when it was new.
    bool openDevice(const std::string& cuid);

    // The balance of the account a request is about (see phoneOf).
    std::int64_t balance(const std::string& cuid, const std::string& phone) const;
    // Adds `points` with a history entry; the new balance.
    std::int64_t credit(const std::string& cuid, const std::string& phone, std::int64_t points,
                        const std::string& description);
    // Takes `points` with a history entry; nothing (and no change) when the balance is short.
    std::optional<std::int64_t> debit(const std::string& cuid, const std::string& phone, std::int64_t points,
                                      const std::string& description);
    // The history of the account a request is about, newest first.
    std::vector<Entry> history(const std::string& cuid, const std::string& phone) const;
    // Binds `phone` to `cuid` and moves the device's points and history into the phone's account.
    void bind(const std::string& cuid, const std::string& phone);

    // Balances set as they stand, without history (tests).
    void setDevicePoints(const std::string& cuid, std::int64_t points);
    void setPhonePoints(const std::string& phone, std::int64_t points);
    std::int64_t devicePoints(const std::string& cuid) const;
    std::int64_t phonePoints(const std::string& phone) const;
    // Every account, and every account opened later, holds `points` (tests).
    void setEveryBalance(std::int64_t points);

    // Seconds since 1970: fnd::Clock's time unless setNow() fixed it.
    double now() const;
    void setNow(double secondsSince1970);

private:
    struct Account {
        std::int64_t balance = 0;
        std::vector<Entry> history;
    };
    // The account a request is about, opened when missing. Called with the lock held.
    Account& account(const std::string& cuid, const std::string& phone);
    const Account* find(const std::string& cuid, const std::string& phone) const;
    std::string phoneLocked(const std::string& cuid, const std::string& phone) const;
    Account opened() const;
    void record(Account& account, int type, std::int64_t points, const std::string& description);

    mutable std::mutex mutex_;
    std::map<std::string, Account> devices_;
    std::map<std::string, Account> phones_;
    std::map<std::string, std::string> bound_;
    std::optional<std::int64_t> everyBalance_;
    std::optional<double> now_;
    int entries_ = 0;
};

} // namespace lab
