#pragma once

#include <string>

namespace store {

// One payment in the store's queue.
struct PaymentTransaction {
    enum class State { Purchasing, Purchased, Failed, Restored };
    // Error codes of a failed transaction.
    static constexpr int kErrorUnknown = 0;
    static constexpr int kErrorPaymentCancelled = 2;

    std::string transactionIdentifier;
    std::string productIdentifier;
    State transactionState = State::Purchasing;
    int errorCode = kErrorUnknown;
    std::string errorDescription;
    // The signed receipt of a purchased transaction (see StoreReceipt).
    std::string transactionReceipt;
};

}  // namespace store
