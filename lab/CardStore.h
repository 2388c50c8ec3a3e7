#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lab {

// The operator's store of time cards: every card a road of the lab issues (a paid card, a free or
// daily card, a points exchange, a content page's card) is recorded here with its password, its
// time and its expiry, and every service that asks about a card answers from here. A card's time
// goes down while a gateway session uses it. Times are fnd::Clock's (virtual in tests).
// Safe to use from every server thread.
class CardStore {
public:
    struct Card {
        std::string number;
        std::string password;
        long long seconds = 0;  // time left
        double expiry = 0;      // seconds since 1970
    };
    enum class Check { Good, Unknown, WrongPassword, Expired, NoTimeLeft, InUse };

    static constexpr long long kDaySeconds = 86'400;

    // A time-card number: "CH" and nine digits or "W" and eleven, letters in either case.
    static bool isCardNumber(const std::string& name);
    // The days of a validity text ("30天" gives 30; 0 when it names none).
    static int daysOf(const std::string& validity);

    // Records a card a road issued; a number already known is replaced.
    void add(Card card);
    // A card issued now with `minutes` of time, valid for `days` days.
    Card issue(std::string number, std::string password, int minutes, int days);
    // Credits `minutes` to a known card and moves its expiry to `days` from now when that is
    // later; false for an unknown card.
    bool topUp(const std::string& number, int minutes, int days);

    // The card with its time left now; nothing for an unknown number.
    std::optional<Card> find(const std::string& number) const;
    // Whether a gateway may log `number` on with `password` now.
    Check check(const std::string& number, const std::string& password) const;
    // A session starts or stops using the card; its time counts down in between.
    void startUse(const std::string& number);
    void stopUse(const std::string& number);
    bool inUse(const std::string& number) const;

private:
    struct Entry {
        Card card;
        std::optional<double> usedSince;
    };
    static long long left(const Entry& entry, double now);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> cards_;
};

} // namespace lab
