#pragma once

#include <string>

namespace store {

// A product the store sells.
struct Product {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string price;
};

}  // namespace store
