#pragma once

#include "Product.h"

#include <string>
#include <vector>

namespace store {

class ProductsRequest;

// What the store knows of the asked identifiers.
struct ProductsResponse {
    std::vector<Product> products;
    std::vector<std::string> invalidProductIdentifiers;
};

// Hears a products request: a response, or a failure, then requestDidFinish after a response.
// Every method is optional.
class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest& request, const ProductsResponse& response) {
        (void)request, (void)response;
    }
    virtual void requestDidFailWithError(ProductsRequest& request, const std::string& error) { (void)request, (void)error; }
    virtual void requestDidFinish(ProductsRequest& request) { (void)request; }
};

}  // namespace store
