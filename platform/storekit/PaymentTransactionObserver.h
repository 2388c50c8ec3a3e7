#pragma once

#include "PaymentTransaction.h"

#include <vector>

namespace store {

class PaymentQueue;

// Hears the queue's transactions. Observers are not owned by the queue.
class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue, const std::vector<PaymentTransaction>& transactions) = 0;
    virtual void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue& queue) { (void)queue; }
};

}  // namespace store
