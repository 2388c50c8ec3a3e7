// The time-card shop's readers of the payment service's and the own service's replies, each reached
// through its screen's own request over HTTP to a loopback server that answers with the input sealed
// as the service seals it, and drawn as the screen shows them:
//   0 the card list ("GetCardsForTivoroIOSService": the products row by row, the footer with the
//     customer-service number, their pictures fetched from the same server)
//   1 the purchase records of a phone ("deal.info": the records row by row, the points balance)
//   2 the daily free card, asked for by the card list's free-card button
//     ("GetTenMinCardForClientService": the card stored, the tips, the next card's countdown)
//   3 the movie card of a free-zone page ("temp.card": the current account, the auto-login)
//   4 the card life of a stored time card on the account list ("card.life", beside the balance
//     service's time left)
// The container is emptied after each input.
//
// Input: the first byte picks the request; the rest is the reply.
#include "ReplyRoad.h"

#include "AccountConfigUtil.h"
#include "BuyDetailViewController.h"
#include "CardListViewController.h"
#include "EditAccountViewController.h"
#include "FileUtil.h"
#include "TimeCardForFreeManager.h"

#include "Clock.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using fuzz_support::ReplyRoad;

namespace {

constexpr const char* kTimeCard = "CH123456789";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    std::shared_ptr<CardListViewController> list;
    const auto showList = [&] {
        list = std::make_shared<CardListViewController>();
        ReplyRoad::show(list);
    };
    road.take(data, size,
              {showList,
               [] {
                   auto records = std::make_shared<BuyDetailViewController>();
                   records->setUserPhone("13301234567");
                   ReplyRoad::show(records);
               },
               [&] {
                   showList();
                   ReplyRoad::draw();
                   list->song();
               },
               [] {
                   TimeCardForFreeManager& manager = TimeCardForFreeManager::sharedManager();
                   manager.setDelegate(nullptr);
                   manager.getCardByMovieSong("http://127.0.0.1/zone/movie");
               },
               [] {
                   if (!FileUtil::addToTrustList(kTimeCard) ||
                       !AccountConfigUtil::SaveAccountList({AccountConfigUtil::accountRecord(kTimeCard, "card77x")}))
                       __builtin_trap();
                   ReplyRoad::show(std::make_shared<EditAccountViewController>());
               }});
    // The list's pictures load on threads of their own; its countdown starts a second after the
    // daily card's answer and ticks once a second.
    road.spinWhile([&] { return list && list->pendingDownloads() != 0; });
    fnd::Clock::advance(2);
    road.finishExchanges();
    ReplyRoad::draw();
    road.closePopups();
    list.reset();
    ReplyRoad::serveReady();
    ReplyRoad::forgetStoredState();
    return 0;
}
