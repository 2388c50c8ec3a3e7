#pragma once

#include "TaskGroup.h"
#include "Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class TextField;
}

// The home area of an account number while it is typed, for a form with an account field and a
// password field (the connection screen, the account editor). An edit of the account whose text is
// longer than kLongestUnlooked characters empties the password field at once (the password shown
// belonged to the account before the edit, while one typed after it, also before the lookup
// answers, belongs to the new text and stays) and has the text looked up in the province map
// (ProvinceMapper::MapProvice) as a task of the shared worker pool. One lookup runs at a time: the
// edits made while it runs (a person typing a character each) are looked up together once it
// ends, as the text the field then holds, so that typing a text costs time and memory in
// proportion to it.
//
// An answer is handed to `answered` on the loop of the thread that made the edit (the main
// thread), and only while the account field still holds the text it was for, letter case aside
// (the end of an edit upper-cases a time card, the same account); the answers of texts the field no
// longer holds are dropped. Destroying the object drops the answers not yet handed over, so
// `answered` may use the object's owner.
class AccountNumberLookup {
public:
    static constexpr std::size_t kLongestUnlooked = 10;
    // The province map's answer for the text the account field holds (nothing: the map does not
    // know it).
    using Answered = std::function<void(const std::optional<fnd::Value>& province)>;

    explicit AccountNumberLookup(Answered answered);
    AccountNumberLookup(const AccountNumberLookup&) = delete;
    AccountNumberLookup& operator=(const AccountNumberLookup&) = delete;

    // An edit of `account`: true when its text is long enough to be looked up (the password field
    // is then emptied and the lookup started), false for a shorter text, which changes nothing.
    bool edited(const std::shared_ptr<ui::TextField>& account, ui::TextField& password);
    // Lookups whose answers have been neither handed over nor dropped (at most one).
    int pending() const { return tasks_.pending(); }

private:
    // Looks up the text `account` holds now.
    void lookUp(const std::shared_ptr<ui::TextField>& account);

    Answered answered_;
    // Whether the account was edited since the lookup that runs started.
    bool editedSince_ = false;
    fnd::TaskGroup tasks_;
};
