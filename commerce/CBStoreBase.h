#pragma once

#include <string>

// The store behind CBStore: start and stop listening to the platform store, recover the kept
// purchase, buy a product, restore completed purchases, and whether payments are allowed.
class CBStoreBase {
public:
    virtual ~CBStoreBase() = default;
    virtual void initialStore() = 0;
    virtual void releaseStore() = 0;
    virtual void recoverContent() = 0;
    virtual void buy(const std::string& productIdentifier) = 0;
    virtual void restoreCompletedTransactions() = 0;
    virtual bool CanMakePay() = 0;
};
