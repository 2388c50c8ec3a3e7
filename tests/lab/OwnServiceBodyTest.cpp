// The own service takes an envelope as long as the client makes it: the envelope of a feedback of a
// few thousand Chinese characters is longer than cpp-httplib's 8 KB limit for a form body.

#include "LoopbackHttp.h"

#include "Capi.h"
#include "Json.h"

#include "OwnServiceFake.h"
#include "UserCommentHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// `sentences` times ten Chinese characters, three bytes each in UTF-8.
std::string longComplaint(int sentences)
{
    std::string text;
    for (int i = 0; i < sentences; ++i)
        text += "信号太弱，无法连接。";
    return text;
}

TEST(OwnServiceBody, AFeedbackOfThousandsOfChineseCharactersIsTakenAndAnswered)
{
    lab::OwnServiceFake service;
    const lab::UserCommentHandler comments(service);
    const std::string content = longComplaint(260);

    Capi capi;
    capi.setEi("lab-test-device");
    const nlohmann::json parameters{{"ct", content}, {"ft", "3"}};
    const auto body = capi.ec(lab::UserCommentHandler::kOperation, fnd::Json::parse(parameters.dump()).value_or(fnd::Value()));
    ASSERT_TRUE(body);
    ASSERT_GT(body->size(), 8u * 1024);
    const auto reply = LoopbackHttp::exchange(service.http().port(), "POST", Capi::kServicePath,
                                              {{"Content-Type", Capi::kContentType}}, *body);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto opened = capi.de(reply.body);
    ASSERT_TRUE(opened);
    EXPECT_EQ(nlohmann::json::parse(*opened)["description"], lab::UserCommentHandler::kThanks);
    ASSERT_EQ(comments.comments().size(), 1u);
    EXPECT_EQ(comments.comments().front().content, content);
}

} // namespace
