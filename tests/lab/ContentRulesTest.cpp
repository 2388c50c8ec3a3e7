// The lab's content leads to every road of the activity pages: the Explore tab's movies tab to the
// free-zone page (and its free movie card), its actives and the notices to the lottery page.

#include "OperatorLab.h"

#include "ActivityPages.h"
#include "Base64.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The client's "info" parameter for a page whose access code is under `setting`, named `key`.
std::string info(const OperatorLab& lab, const char* setting, const char* key)
{
    const json identity{{key, lab.settings()["activity"][setting]}, {"os", "IOS"}, {"phone", ""}, {"cuid", OperatorLab::kDevice}};
    return "@ENC0@" + fnd::Base64::encode(identity.dump());
}

int statusOf(OperatorLab& lab, const std::string& url)
{
    const std::string prefix = "http://127.0.0.1:" + std::to_string(lab.port("/lab/activityPages"));
    if (url.rfind(prefix, 0) != 0)
        return 0;
    return LoopbackHttp::get(lab.port("/lab/activityPages"), url.substr(prefix.size())).status;
}

TEST(ContentRule, ExploreAndTheNoticesLeadToTheLotteryTheFreeZoneAndItsMovieCard)
{
    OperatorLab lab;
    std::string freeZone;
    std::string lottery;
    const json content = lab.own("tan.suo", {{"cuid", OperatorLab::kDevice}});
    for (const json& tab : content["tansuoApps"]) {
        if (tab["tabType"] == "movies")
            freeZone = tab["tabUrl"].get<std::string>();
        for (const json& item : tab.value("actives", json::array())) {
            if (item["activeType"] == 0 && item["action"].get<std::string>().find("type=lottery") != std::string::npos)
                lottery = item["action"].get<std::string>();
        }
    }
    std::string noticedLottery;
    const json notices = lab.own("message.push", json::object());
    for (const json& notice : notices["notices"]) {
        if (notice.value("url", "").find("type=lottery") != std::string::npos)
            noticedLottery = notice["url"].get<std::string>();
    }
    EXPECT_FALSE(lottery.empty());
    EXPECT_EQ(noticedLottery, lottery);

    // Each page as the activity screen loads it, and without the client's parameter.
    EXPECT_EQ(statusOf(lab, lottery + "&method=clientReq&info=" + info(lab, "lotteryKey", "LOTTERY_KEY")), 200);
    EXPECT_EQ(statusOf(lab, lottery), 403);
    EXPECT_EQ(statusOf(lab, freeZone + "?&info=" + info(lab, "freezoneKey", "FREEZONE_KEY")), 200);
    EXPECT_EQ(statusOf(lab, freeZone + "?&info=" + info(lab, "lotteryKey", "FREEZONE_KEY")), 403);

    // The free zone's movie card logs on at the portal.
    const json card = lab.own("temp.card", {{"url", freeZone}});
    EXPECT_EQ(lab.portalLogin(lab.cardLogin(card["username"].get<std::string>()), card["password"].get<std::string>(), "127.0.0.2"), 50);
}

} // namespace
