#pragma once

#include "Value.h"

class AccountViewController;

// Hears the saves of the account editor (the account list screen).
class AccountViewControllerDelegate {
public:
    virtual ~AccountViewControllerDelegate() = default;
    // Edit mode only, before the record is stored: the entry at `row` is being replaced by `record`.
    virtual void removeEditRowAccount(int row, const fnd::Value& record) = 0;
    // After every save, last.
    virtual void AccountViewControllerDidSaved(AccountViewController& editor) = 0;
};
