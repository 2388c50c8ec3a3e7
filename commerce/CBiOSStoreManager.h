#pragma once

#include "PaymentTransactionObserver.h"
#include "ProductsRequestDelegate.h"

#include <functional>
#include <memory>
#include <string>

namespace store {
class ProductsRequest;
}

// The one object that talks to the platform store: it asks for a product, puts its payment in the
// default queue, observes the queue and hands the receipt of a completed payment to the time-card
// manager, which fetches the card. It also replays the receipt kept for recovery. Progress goes to
// the screens as "startPurchase", "startDownload" and "stopPurchase" (after "successDownload" of
// the manager when a card came).
//
// A completed transaction is finished only once the card is stored or its receipt kept for
// recovery, and before the purchase in progress lets its order go, so a process that ends before
// it gets the transaction again from the store at the next launch (initialStore) and fetches the
// same card with the same order; so does one whose card and receipt could not be written (a full
// disk), or whose purchase in progress could not be read for now, which is left unfinished. One
// delivered again whose card is stored already is finished (TimeCardForFreeManager::getCardByIAP).
// Main thread only.
class CBiOSStoreManager : private store::ProductsRequestDelegate, private store::PaymentTransactionObserver {
public:
    static CBiOSStoreManager& sharedInstance();

    void initialStore();
    void releaseStore();
    void restoreCompletedTransactions();
    void buy(const std::string& productIdentifier);
    bool CanMakePay();
    void recoverContent();

    bool isAddObserver() const { return isAddObserver_; }
    // Receipt bytes in standard Base64, no line breaks.
    static std::string encode(const std::string& bytes);

    CBiOSStoreManager(const CBiOSStoreManager&) = delete;
    CBiOSStoreManager& operator=(const CBiOSStoreManager&) = delete;

private:
    CBiOSStoreManager();
    ~CBiOSStoreManager() override;

    void requestProductData(const std::string& productIdentifier);
    void productsRequestDidReceiveResponse(store::ProductsRequest& request, const store::ProductsResponse& response) override;
    void requestDidFailWithError(store::ProductsRequest& request, const std::string& error) override;
    void paymentQueueUpdatedTransactions(store::PaymentQueue& queue,
                                         const std::vector<store::PaymentTransaction>& transactions) override;
    void completeTransaction(const store::PaymentTransaction& transaction);
    void failedTransaction(const store::PaymentTransaction& transaction);
    static void recordContent(const std::string& receipt);
    // `finish` finishes the transaction of a fresh purchase (TimeCardForFreeManager::getCardByIAP).
    static void provideContent(const std::string& receipt, bool isRenew, const std::function<void()>& finish = {});

    std::shared_ptr<store::ProductsRequest> request_;
    bool isAddObserver_ = false;
};
