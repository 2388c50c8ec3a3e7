#pragma once

#include <memory>
#include <string>

class CBStoreBase;

// The screens' way to the in-app purchase machinery: one process-wide facade over a CBStoreBase
// (a CBiOSStoreWrapper). The root controller calls initialStore() once at launch, the purchase
// screen asks CanMakePay() and buy(), the card shop calls recoverContent() when the person accepts
// a recovery. With payments switched off buy() starts nothing and shows nothing. Main thread.
class CBStore {
public:
    static CBStore& sharedInstance();

    void initialStore();
    bool CanMakePay();
    void recoverContent();
    void buy(const std::string& productIdentifier);

    CBStoreBase& store() const { return *store_; }

    ~CBStore();
    CBStore(const CBStore&) = delete;
    CBStore& operator=(const CBStore&) = delete;

private:
    CBStore();
    std::unique_ptr<CBStoreBase> store_;
};
