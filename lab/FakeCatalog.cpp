#include "FakeCatalog.h"

#include "AdGetHandler.h"
#include "ExploreContentHandler.h"
#include "HelloFake.h"
#include "HomePageHandler.h"
#include "HotspotDatabase.h"
#include "HotspotGateway.h"
#include "TimeCardBalanceService.h"
#include "Lab.h"
#include "MessagePushHandler.h"
#include "MicroblogServiceFake.h"
#include "OwnServiceFake.h"
#include "PaymentServiceFake.h"
#include "PointsLedger.h"
#include "TimeCardOperations.h"
#include "PartnerGateway.h"
#include "PasswordServiceFake.h"
#include "PushedMessagePage.h"
#include "RealmMapServiceFake.h"
#include "RoamingSeed.h"
#include "RoamingUpdateService.h"
#include "StatisticsServiceFake.h"
#include "TrackingServer.h"
#include "UpdateServiceFake.h"
#include "WelcomeImageHandler.h"
#include "UserCommentHandler.h"
#include "WisprGateway.h"

#include <memory>

namespace lab {

void FakeCatalog::startAll(Lab& lab)
{
    lab.add(std::make_unique<HelloFake>(lab.ca()));
    auto tracking = std::make_unique<TrackingServer>();
    auto ownService = std::make_unique<OwnServiceFake>();
    // The handlers stay installed on the service after these objects go.
    const HomePageHandler homePage(*ownService, *tracking);
    const AdGetHandler banners(*ownService, *tracking);
    const ExploreContentHandler explore(*ownService, *tracking);
    MessagePushHandler notices(*ownService);
    const WelcomeImageHandler splash(*ownService, *tracking);
    const PointsLedger points(*ownService);
    const TimeCardOperations timeCards(*ownService);
    notices.addNotice({"1", "欢迎使用Skarvent WiFi", "在Velantra热点一键上网", ""});
    const UserCommentHandler comments(*ownService);
    const PushedMessagePage pushedMessage(*tracking);
    lab.add(std::move(tracking));
    lab.add(std::move(ownService));
    lab.add(std::make_unique<UpdateServiceFake>());
    lab.add(std::make_unique<StatisticsServiceFake>(lab.ca()));
    lab.add(std::make_unique<PasswordServiceFake>(lab.ca()));
    lab.add(std::make_unique<RealmMapServiceFake>());
    lab.add(std::make_unique<HotspotGateway>());
    lab.add(std::make_unique<TimeCardBalanceService>());
    lab.add(std::make_unique<PaymentServiceFake>());
    lab.add(std::make_unique<HotspotDatabase>(lab.ca()));
    lab.add(std::make_unique<MicroblogServiceFake>(lab.ca()));
    // Abroad: the partner accepts the demo's account with its partner prefix.
    auto partner = std::make_unique<PartnerGateway>();
    partner->setCredentials(std::string(RoamingSeed::kUserNamePrefix) + "13301234567@cdma.bj.corvanta.example", "k9m2x7q");
    const PartnerGateway& gateway = *partner;
    lab.add(std::move(partner));
    lab.add(std::make_unique<RoamingSeed>(gateway));
    lab.add(std::make_unique<WisprGateway>(lab.ca()));
    lab.add(std::make_unique<RoamingUpdateService>());
}

} // namespace lab
