// The own service takes an envelope as long as the client makes it: the envelope of a feedback of a
// few thousand Chinese characters is longer than cpp-httplib's 8 KB limit for a form body.

#include "LoopbackHttp.h"

#include "Capi.h"
#include "Json.h"

#include "OwnServiceFake.h"
#include "UserCommentHandler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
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

struct BoundCase {
    const char* name;
    std::size_t length;
    int status;
    bool reachesTheService;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class OwnServiceBodyBound : public testing::TestWithParam<BoundCase> {};

// Blocks of the key's size that are no envelope: the service itself refuses them, with 400.
TEST_P(OwnServiceBodyBound, BodiesUpToTheLargestReachTheServiceAndLongerOnesAreRefused)
{
    lab::OwnServiceFake service;
    ASSERT_EQ(lab::OwnServiceFake::kLargestBody % static_cast<std::size_t>(service.blockSize()), 0u);
    const auto reply = LoopbackHttp::exchange(service.http().port(), "POST", Capi::kServicePath,
                                              {{"Content-Type", Capi::kContentType}}, std::string(GetParam().length, '\x01'));
    EXPECT_EQ(reply.status, GetParam().status) << reply.body;
    EXPECT_EQ(service.envelopes().size(), GetParam().reachesTheService ? 1u : 0u);
    EXPECT_EQ(service.http().requestCount(), GetParam().reachesTheService ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, OwnServiceBodyBound,
    testing::Values(BoundCase{"AsLongAsTheLargest", lab::OwnServiceFake::kLargestBody, 400, true},
                    BoundCase{"OneByteLonger", lab::OwnServiceFake::kLargestBody + 1, 413, false}),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

} // namespace
