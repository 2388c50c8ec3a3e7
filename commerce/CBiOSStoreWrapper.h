#pragma once

#include "CBStoreBase.h"

// The store of CBStore: every operation goes to the shared in-app purchase observer
// (CBiOSStoreManager).
class CBiOSStoreWrapper : public CBStoreBase {
public:
    void initialStore() override;
    void releaseStore() override;
    void recoverContent() override;
    void buy(const std::string& productIdentifier) override;
    void restoreCompletedTransactions() override;
    bool CanMakePay() override;
};
