#pragma once

#include <optional>
#include <string>

namespace store {

// The store's receipt of a purchase: the JSON text {"product", "transaction", "purchaseDate",
// "signature"}, the signature being RSA-SHA1 (Base64) over "product|transaction|purchaseDate" under
// the store's key (deployment setting "store.receiptKey", PKCS#8 Base64); whoever holds the
// public half can check it.
class StoreReceipt {
public:
    StoreReceipt() = delete;

    // Nothing when the settings hold no usable store key.
    static std::optional<std::string> make(const std::string& productIdentifier, const std::string& transactionIdentifier,
                                           double purchaseDate);
};

}  // namespace store
