#include "Lab.h"
#include "LabCA.h"
#include "TricklingGateway.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace std::chrono_literals;

TEST(TricklingGateway, AnswersEveryRequestWithAPageTrickledWithoutEnd)
{
    lab::Lab lab(lab::LabCA::shared());
    auto owned = std::make_unique<lab::TricklingGateway>(1ms);
    lab::TricklingGateway& gateway = *owned;
    lab.add(std::move(owned));
    const auto settings = nlohmann::json::parse(lab.settings().text());
    EXPECT_EQ(settings["lab"]["tricklingGateway"]["baseUrl"], gateway.server().baseUrl());

    httplib::Client client(gateway.server().host(), gateway.server().port());
    for (const std::string path : {"/ppp.png", "/any/where?x=1"}) {
        SCOPED_TRACE(path);
        std::string body;
        const auto result = client.Get(path, [&](const char* data, std::size_t length) {
            body.append(data, length);
            return body.size() < 200;
        });
        EXPECT_EQ(body.size(), 200u);
        EXPECT_NE(body.find("请稍候"), std::string::npos);
    }
}

} // namespace
