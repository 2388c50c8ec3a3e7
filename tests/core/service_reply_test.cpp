#include "ServiceReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Check = ServiceReply::Check;

// Opens a body that starts with "sealed:"; anything else does not decrypt.
std::optional<std::string> unseal(std::string_view body) {
    constexpr std::string_view kSeal = "sealed:";
    if (body.substr(0, kSeal.size()) != kSeal) return std::nullopt;
    return std::string(body.substr(kSeal.size()));
}

struct Case {
    const char* name;
    int status;
    std::string body;
    ServiceReply::Rule rule;
    Check check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const ServiceReply::Rule kResult{true, true, "result"};
const ServiceReply::Rule kAnyStatus{false, true, "result"};
const ServiceReply::Rule kNoText{true, true, ""};

class ServiceReplyCases : public ::testing::TestWithParam<Case> {};

TEST_P(ServiceReplyCases, NamesTheFirstCheckThatFails) {
    const Case& c = GetParam();
    const ServiceReply reply = ServiceReply::read(c.status, c.body, c.rule, unseal);
    EXPECT_EQ(ServiceReply::describe(reply.check()), std::string(ServiceReply::describe(c.check)));
    EXPECT_EQ(reply.accepted(), c.check == Check::accepted);
    if (!reply) {
        EXPECT_TRUE(reply.object().isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ServiceReplyCases,
    ::testing::Values(Case{"accepted", 200, R"(sealed:{"result":200})", kResult, Check::accepted},
                      Case{"status500", 500, R"(sealed:{"result":200})", kResult, Check::status},
                      Case{"status500WhenNotAsked", 500, R"(sealed:{"result":200})", kAnyStatus, Check::accepted},
                      Case{"statusBeforeEmptyBody", 404, "", kResult, Check::status},
                      Case{"emptyBody", 200, "", kResult, Check::emptyBody},
                      Case{"undecryptable", 200, "plain text", kResult, Check::undecryptable},
                      Case{"decryptsToNothing", 200, "sealed:", kResult, Check::undecryptable},
                      Case{"missingText", 200, R"(sealed:{"token":"t"})", kResult, Check::missingText},
                      Case{"noTextAsked", 200, R"(sealed:{"token":"t"})", kNoText, Check::accepted},
                      Case{"textInsideAValue", 200, R"(sealed:{"note":"no result"})", kResult, Check::accepted},
                      Case{"array", 200, R"(sealed:["result"])", kResult, Check::notAnObject},
                      Case{"notJson", 200, "sealed:result:", kResult, Check::notAnObject},
                      Case{"emptyObject", 200, "sealed:{}", kNoText, Check::emptyObject}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ServiceReply, AnAcceptedReplyCarriesItsObject) {
    const ServiceReply reply = ServiceReply::read(200, R"(sealed:{"result":200,"token":"abc"})", kResult, unseal);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply.object(), fnd::Value::dictionary({{"result", 200}, {"token", "abc"}}));
}

}  // namespace
