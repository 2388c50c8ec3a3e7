/*
 * Takes a purchase from product lookup through payment to card delivery. buy starts a products
 * request; its response adds a payment for the first product and turns on queue observing. Queue
 * updates send each purchased transaction to completeTransaction and each failed one to
 * failedTransaction. completeTransaction writes the receipt into the kept purchase record, then
 * hands the Base64 receipt and a closure that finishes the transaction to the time-card manager.
 * recoverContent replays the renew receipt the same way but without a finish closure.
 */
#include "CBiOSStoreManager.h"

#include "TimeCardForFreeManager.h"

#include "FileUtil.h"

#include "PaymentQueue.h"
#include "ProductsRequest.h"

#include "AlertView.h"

#include "Base64.h"
#include "NotificationCenter.h"

namespace {

void post(const char* name) { fnd::NotificationCenter::defaultCenter().post(name); }

void alert(const std::string& message) { std::make_shared<ui::AlertView>("提示", message, nullptr, "确定")->show(); }

}  // namespace

CBiOSStoreManager& CBiOSStoreManager::sharedInstance() {
    static CBiOSStoreManager instance;
    return instance;
}

// The payment queue is made first, so that it outlives the shared manager at exit: the manager's
// destructor still takes itself off the queue.
CBiOSStoreManager::CBiOSStoreManager() { store::PaymentQueue::defaultQueue(); }

// The products request is cancelled so it cannot call back into a manager being destroyed, and
// queue removal happens only if the observer was added.
CBiOSStoreManager::~CBiOSStoreManager() {
    if (request_) request_->cancel();
    if (isAddObserver_) store::PaymentQueue::defaultQueue().removeTransactionObserver(this);
}

void CBiOSStoreManager::initialStore() {
    // The flag stops the observer from being added twice, since both launch and each products
    // response call this.
    if (isAddObserver_) return;
    store::PaymentQueue::defaultQueue().addTransactionObserver(this);
    isAddObserver_ = true;
}

void CBiOSStoreManager::releaseStore() {
    // The observer is removed unconditionally and the flag cleared, so a later initialStore adds
    // it again.
    store::PaymentQueue::defaultQueue().removeTransactionObserver(this);
    isAddObserver_ = false;
}

void CBiOSStoreManager::restoreCompletedTransactions() { store::PaymentQueue::defaultQueue().restoreCompletedTransactions(); }

void CBiOSStoreManager::buy(const std::string& productIdentifier) { requestProductData(productIdentifier); }

bool CBiOSStoreManager::CanMakePay() { return store::PaymentQueue::canMakePayments(); }

void CBiOSStoreManager::requestProductData(const std::string& productIdentifier) {
    // Only one products request is live at a time: a new buy cancels the previous request before
    // replacing it.
    if (request_) request_->cancel();
    request_ = store::ProductsRequest::make({productIdentifier});
    request_->setDelegate(this);
    request_->start();
    post("startPurchase");
}

void CBiOSStoreManager::productsRequestDidReceiveResponse(store::ProductsRequest& request,
                                                          const store::ProductsResponse& response) {
    (void)request;
    // An empty product list ends the purchase with "stopPurchase" and an alert; otherwise only the
    // first product is paid for, since each request asks for one identifier.
    if (response.products.empty()) {
        post("stopPurchase");
        alert("请求苹果商店产品失败！");
        return;
    }
    store::PaymentQueue::defaultQueue().addPayment(response.products.front().productIdentifier);
    // Observing is also turned on here, so the payment's updates are seen even if initialStore was
    // not called at launch.
    initialStore();
}

void CBiOSStoreManager::requestDidFailWithError(store::ProductsRequest& request, const std::string& error) {
    (void)request;
    (void)error;
    post("stopPurchase");
    alert("网络异常，请您检查网络设置，或使用3G网络访问.");
}

void CBiOSStoreManager::paymentQueueUpdatedTransactions(store::PaymentQueue& queue,
                                                        const std::vector<store::PaymentTransaction>& transactions) {
    (void)queue;
    for (const store::PaymentTransaction& transaction : transactions) {
        // Only Purchased and Failed are handled; a transaction in any other state is left
        // untouched and is not finished here.
        if (transaction.transactionState == store::PaymentTransaction::State::Purchased)
            completeTransaction(transaction);
        else if (transaction.transactionState == store::PaymentTransaction::State::Failed)
            failedTransaction(transaction);
    }
}

void CBiOSStoreManager::completeTransaction(const store::PaymentTransaction& transaction) {
    // The receipt is recorded before the fetch starts, so a process that ends mid-fetch still has
    // it in the kept purchase record.
    recordContent(transaction.transactionReceipt);
    const std::string receipt = encode(transaction.transactionReceipt);
    post("startDownload");
    // Finished once the card is stored or the receipt kept for recovery, before the purchase in
    // progress lets its order go.
    provideContent(receipt, false, [&transaction] { store::PaymentQueue::defaultQueue().finishTransaction(transaction); });
    // "stopPurchase" is posted as soon as provideContent returns.
    post("stopPurchase");
}

void CBiOSStoreManager::failedTransaction(const store::PaymentTransaction& transaction) {
    const std::string text = "交易失败 " + transaction.errorDescription;
    // A cancelled payment removes the four last-purchase keys from the kept record and shows no
    // alert; other failures raise an alert only when they name a product.
    if (transaction.errorCode == store::PaymentTransaction::kErrorPaymentCancelled) {
        if (std::optional<fnd::Value> record = FileUtil::GetLastTransationConfig()) {
            for (const char* key : {"lastProductId", "lastOrderId", "lastTransationId", "lastcardType"}) record->remove(key);
            FileUtil::saveLastTransationConfig(*record);
        }
    } else if (!transaction.productIdentifier.empty()) {
        alert(text);
    }
    post("stopPurchase");
    // Every failed transaction is finished, cancelled or not, after "stopPurchase" is posted.
    store::PaymentQueue::defaultQueue().finishTransaction(transaction);
}

void CBiOSStoreManager::recordContent(const std::string& receipt) {
    std::optional<fnd::Value> record = FileUtil::GetLastTransationConfig();
    // The receipt only goes into an existing purchase record; when none can be read, nothing is
    // written.
    if (!record) return;
    // The receipt is stored as a data value, so the comparison with the stored-receipt entry is
    // made byte for byte.
    const fnd::Value bytes = fnd::Value::data(receipt.data(), receipt.size());
    // The receipt of a card already stored, delivered again, is no purchase in progress.
    if ((*record)[TimeCardForFreeManager::kStoredReceiptKey] == bytes) return;
    record->set("lastReceipt", bytes);
    FileUtil::saveLastTransationConfig(*record);
}

void CBiOSStoreManager::provideContent(const std::string& receipt, bool isRenew, const std::function<void()>& finish) {
    TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
    manager.setDelegate(nullptr);
    manager.getCardByIAP(isRenew, receipt, finish);
}

void CBiOSStoreManager::recoverContent() {
    // A missing renew record becomes an empty dictionary, and a missing "renewReceipt" gives an
    // empty receipt, which is still handed on with isRenew set.
    const fnd::Value renew = FileUtil::GetRenewTransationConfig().value_or(fnd::Value::dictionary());
    const auto bytes = renew["renewReceipt"].asData();
    const std::string receipt = bytes ? encode(std::string(bytes->begin(), bytes->end())) : std::string();
    post("startDownload");
    // No finish closure is passed, since a recovery has no queue transaction of its own to finish.
    provideContent(receipt, true);
    post("stopPurchase");
}

std::string CBiOSStoreManager::encode(const std::string& bytes) { return fnd::Base64::encode(bytes); }
