/*
 * Forwards every store call to one CBiOSStoreWrapper that lives as long as the process.
 */
#include "CBStore.h"

#include "CBSystemDialog.h"
#include "CBiOSStoreWrapper.h"

CBStore& CBStore::sharedInstance() {
    static CBStore instance;
    return instance;
}

CBStore::CBStore() : store_(std::make_unique<CBiOSStoreWrapper>()) {}
CBStore::~CBStore() = default;

void CBStore::initialStore() { store_->initialStore(); }
bool CBStore::CanMakePay() { return store_->CanMakePay(); }
void CBStore::recoverContent() { store_->recoverContent(); }

void CBStore::buy(const std::string& productIdentifier) {
    if (store_->CanMakePay()) {
        store_->buy(productIdentifier);
        return;
    }
    // When payments are disallowed the warning goes to CBSystemDialog, whose silent inner dialog
    // shows nothing, so buy ends quietly.
    CBSystemDialog dialog;
    dialog.show(0, "Warring", "Your In-App Purchase is disable!");
}
