#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CWISPrUtil.h"
#include "Clock.h"
#include "HostilePages.h"
#include "RawTcpServer.h"
#include "TemporaryHome.h"
#include "fixtures/WisprTestSupport.h"

namespace engine_test {
namespace {

using test_support::ignoreBrokenPipes;
using test_support::serveReady;
using test_support::spinUntil;

// The login client against a gateway whose WISPr page holds, before its real fields, nearly as
// many bytes of fields that never close as the client reads: the message scanner took a minute
// and a half over such a page on the caller's thread. The login goes on as with a plain page.
class EngineHostilePageTest : public testing::Test {
protected:
    void SetUp() override
    {
        fnd::RunLoop::main();
        ignoreBrokenPipes();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        loadLabCASettings(lab::LabCA::shared().caFile());
        client_ = std::make_unique<CWISPrUtil>(recorder_);
    }
    void TearDown() override
    {
        client_.reset();
        serveReady();
        fnd::Clock::useRealTime();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

    test_support::TemporaryHome home_;
    EngineLogInDocuments log_;
    lab::RawTcpServer server_;
    WisprRecorder recorder_;
    std::unique_ptr<CWISPrUtil> client_;
};

TEST_F(EngineHostilePageTest, AWisprPageOfUnclosedFieldsIsReadAndTheLoginGoesOn)
{
    const std::string fields = "><MessageType>100</MessageType><ResponseCode>0</ResponseCode><LoginURL>" + base() +
                               "/login</LoginURL>";
    const std::string emptyPage = wisprPage("Redirect", fields);
    const std::string unclosed =
        lab::HostilePages::repeated("<a>", CWISPrUtil::MaxBodySize - emptyPage.size() - 64);
    server_.enqueue(afterGet(httpReply(200, "", wisprPage("Redirect", unclosed + fields))));
    server_.enqueue(afterPost(httpReply(
        200, "", wisprPage("AuthenticationReply", "<MessageType>120</MessageType><ResponseCode>50</ResponseCode>"))));
    ASSERT_TRUE(client_->Login("alice", "s3cret&", (base() + "/").c_str()));
    ASSERT_TRUE(spinUntil([&] { return recorder_.ended(); }, std::chrono::seconds(60)))
        << testing::PrintToString(recorder_.events);
    EXPECT_EQ((std::vector<std::string>{"begin:1", "complete:2", "begin:2", "complete:3"}), recorder_.events);
    EXPECT_EQ(2u, server_.received().size());
}

}  // namespace
}  // namespace engine_test
