// Every page the program opens from the lab's content and settings is the lab's own and is served:
// the banner's page, the welcome advertisement's page, the Explore tab's web pages, the notices'
// pages, the operator's web site, the share link and the download page.

#include "OperatorLab.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

using nlohmann::json;

// The pages of the lab's content and settings, with where each came from.
std::vector<std::pair<std::string, std::string>> pagesOf(OperatorLab& lab)
{
    std::vector<std::pair<std::string, std::string>> pages;
    const auto add = [&](const std::string& from, const json& url) {
        if (url.is_string() && url.get<std::string>().rfind("http", 0) == 0)
            pages.emplace_back(from, url.get<std::string>());
    };
    const json ads = lab.own("ad.get", {{"pId", "1"}, {"userId", OperatorLab::kDevice}, {"gps", ""}, {"funcs", ""},
                                        {"scrn_w", 640}, {"scrn_h", 1136}});
    for (const json& ad : ads["ads"]) {
        if (ad.contains("clk") && ad["clk"].value("type", "") == "browser")
            add("banner", ad["clk"]["target"]);
    }
    add("welcome advertisement", lab.own("welcome.image", {{"distributor", "lab"}})["imgurl"]);
    const json explore = lab.own("tan.suo", {{"cuid", OperatorLab::kDevice}});
    for (const json& tab : explore["tansuoApps"]) {
        add("Explore tab " + tab.value("tabName", ""), tab.value("tabUrl", json()));
        for (const char* list : {"actives", "surfings"}) {
            for (const json& item : tab.value(list, json::array())) {
                if (item.value("activeType", json(1)) == json(0))
                    add(std::string("Explore ") + list + " " + item.value("activeName", ""), item["action"]);
            }
        }
    }
    const json notices = lab.own("message.push", json::object());
    for (const json& notice : notices["notices"])
        add("notice", notice.value("url", json()));
    for (const char* setting : {"/operator/webSite", "/share/linkUrl", "/update/downloadPageUrl"})
        add(setting, lab.settings().value(json::json_pointer(setting), json()));
    return pages;
}

TEST(PagesRule, EveryPageTheContentAndTheSettingsNameIsTheLabsAndIsServed)
{
    OperatorLab lab;
    const int activityPort = lab.port("/lab/activityPages");
    const std::regex labAddress(R"(http://127\.0\.0\.1:(\d+)(/.*))");
    std::set<std::string> sources;
    for (const auto& [from, url] : pagesOf(lab)) {
        sources.insert(from);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(url, parts, labAddress)) << from << ": " << url;
        const int port = std::stoi(parts[1]);
        // The activity pages answer only the client's request (their own rules test).
        if (port == activityPort)
            continue;
        const LoopbackHttp::Reply reply = LoopbackHttp::get(port, parts[2]);
        EXPECT_EQ(reply.status, 200) << from << ": " << url;
        const auto type = reply.headers.find("content-type");
        EXPECT_EQ(type == reply.headers.end() ? "" : type->second, "text/html; charset=utf-8") << from << ": " << url;
        EXPECT_NE(reply.body.find("<title>"), std::string::npos) << from << ": " << url;
    }
    EXPECT_EQ(sources, (std::set<std::string>{"banner", "welcome advertisement", "Explore tab 视讯",
                                              "Explore actives 幸运抽奖", "Explore surfings 新闻", "notice",
                                              "/operator/webSite", "/share/linkUrl", "/update/downloadPageUrl"}));
}

} // namespace
