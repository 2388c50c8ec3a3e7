// The points account client's readers of the own service's replies (WiFiPointsManager): device
// registration ("user.reg"), balance ("point.query"), daily sign-in ("user.signin") and reward
// ("point.up"), each reached through its request over HTTP to a loopback server that answers with
// the input sealed as the service seals it.
//
// Input: the first byte picks the request; the rest is the reply's plain text.
#include "ReplyRoad.h"

#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "WiFiPointsManager.h"

#include "FileManager.h"
#include "UserDefaults.h"
#include "View.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    WiFiPointsManager& points = WiFiPointsManager::sharedManager();
    const auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    road.take(data, size,
              {[&] { points.registerCuid("2f6c1e0e-fuzz"); }, [&] { points.getPointsFromServer("13301234567"); },
               [&] { points.signInTheView(*view, std::string("13301234567")); },
               [&] { points.uploadPoints(20, WiFiPointsManager::kShareReward, 1); }});
    road.closePopups();
    if (fnd::FileManager::exists(LoginAccountUtil::GetLoginFileName())) fnd::FileManager::remove(LoginAccountUtil::GetLoginFileName());
    LoginAccountUtil::resetCache();
    InstanceObject::setBindPhoneString(std::nullopt);
    return 0;
}
