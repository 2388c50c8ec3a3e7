#include "FakeCatalog.h"

#include "HelloFake.h"
#include "HotspotGateway.h"
#include "TimeCardBalanceService.h"
#include "Lab.h"
#include "OwnServiceFake.h"
#include "PasswordServiceFake.h"
#include "RealmMapServiceFake.h"
#include "StatisticsServiceFake.h"
#include "UpdateServiceFake.h"

#include <memory>

namespace lab {

void FakeCatalog::startAll(Lab& lab)
{
    lab.add(std::make_unique<HelloFake>(lab.ca()));
    lab.add(std::make_unique<OwnServiceFake>());
    lab.add(std::make_unique<UpdateServiceFake>());
    lab.add(std::make_unique<StatisticsServiceFake>(lab.ca()));
    lab.add(std::make_unique<PasswordServiceFake>(lab.ca()));
    lab.add(std::make_unique<RealmMapServiceFake>());
    lab.add(std::make_unique<HotspotGateway>());
    lab.add(std::make_unique<TimeCardBalanceService>());
}

} // namespace lab
