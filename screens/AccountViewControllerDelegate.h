#pragma once

#include "Value.h"

class AccountViewController;

// Hears the saves of the account editor (the account list screen).
class AccountViewControllerDelegate {
public:
    virtual ~AccountViewControllerDelegate() = default;
    // Edit mode only, once the account store holds `record` in place of the entry at `row`: the
    // delegate follows (the list screen makes it the current account when that entry was). False
    // when something it had to write could not be written: the save failed.
    virtual bool removeEditRowAccount(int row, const fnd::Value& record) = 0;
    // After every save that succeeded, last.
    virtual void AccountViewControllerDidSaved(AccountViewController& editor) = 0;
};
