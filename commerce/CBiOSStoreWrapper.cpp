/*
 * Each store call of the wrapper goes unchanged to the shared CBiOSStoreManager instance, which
 * holds the store's state; the wrapper keeps none of its own.
 */
#include "CBiOSStoreWrapper.h"

#include "CBiOSStoreManager.h"

void CBiOSStoreWrapper::initialStore() { CBiOSStoreManager::sharedInstance().initialStore(); }
void CBiOSStoreWrapper::releaseStore() { CBiOSStoreManager::sharedInstance().releaseStore(); }
void CBiOSStoreWrapper::recoverContent() { CBiOSStoreManager::sharedInstance().recoverContent(); }
void CBiOSStoreWrapper::buy(const std::string& productIdentifier) { CBiOSStoreManager::sharedInstance().buy(productIdentifier); }
void CBiOSStoreWrapper::restoreCompletedTransactions() { CBiOSStoreManager::sharedInstance().restoreCompletedTransactions(); }
// The confirmation screen asks this only when PayType is 1, the App Store road.
bool CBiOSStoreWrapper::CanMakePay() { return CBiOSStoreManager::sharedInstance().CanMakePay(); }
