#pragma once

#include "CardStore.h"
#include "Network.h"
#include "PointsBook.h"

#include <memory>

namespace lab {

// The one set of books of the operator the lab plays: its time cards, its points accounts and its
// network. The fakes of one lab share one set (FakeCatalog makes it); a fake made on its own keeps
// a fresh set of its own.
struct OperatorBooks {
    std::shared_ptr<CardStore> cards = std::make_shared<CardStore>();
    std::shared_ptr<PointsBook> points = std::make_shared<PointsBook>();
    std::shared_ptr<Network> network = std::make_shared<Network>(cards);
};

} // namespace lab
