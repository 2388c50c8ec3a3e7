#include "FakeCatalog.h"

#include "ActivityPages.h"
#include "AdGetHandler.h"
#include "DealInfoHandler.h"
#include "ExploreContentHandler.h"
#include "HelloFake.h"
#include "HomePageHandler.h"
#include "HotspotDatabase.h"
#include "HotspotGateway.h"
#include "TimeCardBalanceService.h"
#include "Lab.h"
#include "OperatorBooks.h"
#include "MessagePushHandler.h"
#include "MicroblogServiceFake.h"
#include "OperatorWebSite.h"
#include "OwnServiceFake.h"
#include "PaymentServiceFake.h"
#include "PointsLedger.h"
#include "TimeCardOperations.h"
#include "PartnerGateway.h"
#include "PasswordServiceFake.h"
#include "PushedMessagePage.h"
#include "PhoneBindingHandler.h"
#include "PointsDetailHandler.h"
#include "PointsGoodsHandler.h"
#include "RealmMapServiceFake.h"
#include "RoamingSeed.h"
#include "RoamingUpdateService.h"
#include "StatisticsServiceFake.h"
#include "TrackingServer.h"
#include "TricklingGateway.h"
#include "UpdateServiceFake.h"
#include "WelcomeImageHandler.h"
#include "UserCommentHandler.h"
#include "WisprGateway.h"

#include <memory>

namespace lab {

void FakeCatalog::startAll(Lab& lab, int olderPointsEntries)
{
    lab.add(std::make_unique<HelloFake>(lab.ca()));
    // The operator's one set of books: every card, points account and gateway session of the fakes
    // below is kept here.
    const OperatorBooks books;
    auto tracking = std::make_unique<TrackingServer>();
    auto pages = std::make_unique<ActivityPages>(books);
    auto ownService = std::make_unique<OwnServiceFake>();
    // The handlers stay installed on the service after these objects go.
    const HomePageHandler homePage(*ownService, *tracking);
    const AdGetHandler banners(*ownService, *tracking);
    ExploreContentHandler explore(*ownService, *tracking, books);
    explore.setTabsJson(ExploreContentHandler::defaultTabsJson(*tracking, pages.get()));
    MessagePushHandler notices(*ownService);
    notices.addNotice({"1", "欢迎使用Skarvent WiFi", "在Velantra热点一键上网", ""});
    notices.addNotice({"2", "幸运抽奖", "天天抽大奖，时长豆送不停", pages->lotteryUrl()});
    const WelcomeImageHandler splash(*ownService, *tracking);
    PointsLedger points(*ownService, books);
    points.setWelcomePoints(kWelcomePoints);
    const TimeCardOperations timeCards(*ownService, books);
    const UserCommentHandler comments(*ownService);
    const PushedMessagePage pushedMessage(*tracking);
    DealInfoHandler deals(*ownService);
    deals.setDeals({{10, "2023-11-01 09:30:00", 1}, {5, "2023-10-12 18:02:11", 0}});
    PointsGoodsHandler pointsShop(*ownService, books);
    pointsShop.setGoods({{"601", tracking->imageUrl("card_60", 80, 64), 60, "30天", 128, 100},
                         {"602", tracking->imageUrl("card_180", 80, 64), 180, "30天", 64, 260}});
    PointsDetailHandler history(*ownService, books);
    history.setOlderEntries(olderPointsEntries);
    const PhoneBindingHandler binding(*ownService, points);
    lab.add(std::move(pages));
    lab.add(std::move(tracking));
    lab.add(std::move(ownService));
    lab.add(std::make_unique<UpdateServiceFake>());
    lab.add(std::make_unique<OperatorWebSite>());
    lab.add(std::make_unique<StatisticsServiceFake>(lab.ca()));
    lab.add(std::make_unique<PasswordServiceFake>(lab.ca()));
    lab.add(std::make_unique<RealmMapServiceFake>());
    lab.add(std::make_unique<HotspotGateway>(books));
    lab.add(std::make_unique<TricklingGateway>());
    lab.add(std::make_unique<TimeCardBalanceService>(books));
    lab.add(std::make_unique<PaymentServiceFake>(books));
    lab.add(std::make_unique<HotspotDatabase>(lab.ca()));
    lab.add(std::make_unique<MicroblogServiceFake>(lab.ca()));
    // Abroad: the partner accepts the demo's account with its partner prefix.
    auto partner = std::make_unique<PartnerGateway>(books);
    partner->setCredentials(std::string(RoamingSeed::kUserNamePrefix) + "13301234567@cdma.bj.corvanta.example", "k9m2x7q");
    const PartnerGateway& gateway = *partner;
    lab.add(std::move(partner));
    lab.add(std::make_unique<RoamingSeed>(gateway));
    lab.add(std::make_unique<WisprGateway>(lab.ca(), books));
    lab.add(std::make_unique<RoamingUpdateService>());
}

} // namespace lab
