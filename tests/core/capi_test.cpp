#include "Capi.h"
#include "HttpUtil.h"
#include "http_util_test_fixture.h"

#include "Bundle.h"
#include "Device.h"
#include "FileManager.h"
#include "Json.h"
#include "Md5.h"

#include "OwnServiceCipher.h"
#include "OwnServiceFake.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string>

namespace {

using core_test::ServiceClientTest;
using lab::OwnServiceFake;

class CapiTest : public ServiceClientTest {
protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        useSettings({&service});
        capi.setEi("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        service.handle("point.query", [](const OwnServiceFake::Envelope&) { return R"({"result":80,"points":120})"; });
    }

    // Sends `operation` through a blocking exchange and gives the reply object, if any.
    std::optional<fnd::Value> send(const std::string& operation, const fnd::Value& data) {
        std::optional<fnd::URLRequest> request = capi.serviceRequest(operation, data);
        EXPECT_TRUE(request);
        if (!request) return std::nullopt;
        util->DoHttpRequestAndWait(*request);
        return capi.replyOf(*util);
    }

    fnd::Value lastEnvelope() const {
        const auto envelopes = service.envelopes();
        EXPECT_FALSE(envelopes.empty());
        if (envelopes.empty()) return {};
        EXPECT_EQ(envelopes.back().problems, std::vector<std::string>{});
        return fnd::Json::parse(envelopes.back().json).value_or(fnd::Value());
    }

    OwnServiceFake service;
    Capi capi;
    std::shared_ptr<HttpUtil> util = HttpUtil::create();
};

TEST_F(CapiTest, RoundTripCarriesEveryClientFactAndOpensTheReply) {
    const std::optional<fnd::Value> reply = send("point.query", fnd::Value::dictionary({{"p", "13800138000"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, fnd::Value::dictionary({{"result", 80}, {"points", 120}}));

    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const fnd::Value envelope = lastEnvelope();
    EXPECT_EQ(envelope, fnd::Value::dictionary({
                            {"is", false},
                            {"aid", "com.tivoro.skarventwifi"},
                            {"op", "point.query"},
                            {"os", "IOS"},
                            {"ov", ui::Device::currentDevice().systemVersion()},
                            {"dm", std::string(names.machine)},
                            {"vc", 312},
                            {"vn", "3.1.2"},
                            {"si", ""},
                            {"ei", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"},
                            {"ts", static_cast<std::int64_t>(kStart * 1000)},
                            {"ex", fnd::Value::dictionary({{"p", "13800138000"}})},
                        }));
    EXPECT_EQ(capi.ts(), static_cast<std::int64_t>(kStart * 1000));

    const auto requests = service.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/wlanapi/eservice");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
}

TEST_F(CapiTest, NilParametersGoOutAsNullAndAnEmptyDictionaryAsAnEmptyObject) {
    send("point.query", fnd::Value());
    EXPECT_TRUE(lastEnvelope()["ex"].isNull());
    EXPECT_TRUE(lastEnvelope().contains("ex"));
    send("point.query", fnd::Value::dictionary());
    EXPECT_EQ(lastEnvelope()["ex"], fnd::Value::dictionary());
}

TEST_F(CapiTest, EnvelopeIsCutIntoChunksOfTheBlockSizeLessTwelve) {
    const std::size_t block = static_cast<std::size_t>(service.blockSize());
    const std::size_t chunk = block - 12;
    // The time stands still, so the envelope's length moves only with the padding parameter.
    const std::size_t bare = capi.ec("point.query", fnd::Value::dictionary({{"pad", ""}}))->size();
    ASSERT_EQ(bare % block, 0u);
    send("point.query", fnd::Value::dictionary({{"pad", ""}}));
    const std::size_t jsonLength = service.envelopes().back().json.size();
    const std::size_t toMultiple = (chunk - jsonLength % chunk) % chunk + chunk;  // at least two whole chunks

    for (std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(extra);
        const std::string pad(toMultiple + extra, 'x');
        const std::optional<std::string> body = capi.ec("point.query", fnd::Value::dictionary({{"pad", pad}}));
        ASSERT_TRUE(body);
        const std::size_t length = jsonLength + pad.size();
        const std::size_t blocks = length / chunk + (length % chunk ? 1 : 0);
        EXPECT_EQ(body->size(), blocks * block);

        send("point.query", fnd::Value::dictionary({{"pad", pad}}));
        const auto sizes = service.envelopes().back().chunkSizes;
        ASSERT_EQ(sizes.size(), blocks);
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], chunk);
        EXPECT_EQ(sizes.back(), extra ? 1u : chunk);
    }
}

TEST_F(CapiTest, ReplyKeyIsTheMd5OfTheTimeStampsDecimalText) {
    capi.setTs(1700000000123);
    const fnd::Md5::Digest digest = fnd::Md5::digest("1700000000123");
    EXPECT_EQ(lab::OwnServiceCipher::keyFor("1700000000123"), std::string(digest.begin(), digest.end()));
    EXPECT_EQ(capi.de(lab::OwnServiceCipher::seal("1700000000123", R"({"result":0})")), R"({"result":0})");
}

TEST_F(CapiTest, ANewerEnvelopeOnTheSameObjectMakesTheEarlierReplyUnreadable) {
    Capi other;
    capi.ec("point.query", fnd::Value());
    other.ec("point.query", fnd::Value());
    const std::string firstTs = std::to_string(capi.ts());
    const std::string reply = lab::OwnServiceCipher::seal(firstTs, R"({"result":80})");

    fnd::Clock::advance(0.5);
    capi.ec("point.query", fnd::Value());
    EXPECT_NE(std::to_string(capi.ts()), firstTs);
    EXPECT_NE(capi.de(reply), std::optional<std::string>(R"({"result":80})"));
    EXPECT_EQ(other.de(reply), R"({"result":80})");
}

TEST_F(CapiTest, RepliesTooShortOrNotWholeBlocksDoNotOpen) {
    capi.ec("point.query", fnd::Value());
    const std::string sealed = lab::OwnServiceCipher::seal(std::to_string(capi.ts()), R"({"result":0})");
    ASSERT_EQ(sealed.size(), 32u);
    EXPECT_EQ(capi.de(sealed.substr(0, 15)), std::nullopt);
    EXPECT_EQ(capi.de(sealed.substr(0, 16)), std::nullopt);
    EXPECT_EQ(capi.de(sealed.substr(0, 16 + 5)), std::nullopt);
    EXPECT_EQ(capi.de(sealed), R"({"result":0})");
}

TEST_F(CapiTest, EveryFailureOfTheServiceEndsWithoutAReplyAndNamesItsCheck) {
    struct Case {
        OwnServiceFake::Failure failure;
        int status;
        ServiceReply::Check check;
    };
    using Check = ServiceReply::Check;
    for (const Case& c : {Case{OwnServiceFake::Failure::ServerError, 500, Check::status},
                          Case{OwnServiceFake::Failure::Empty, 200, Check::emptyBody},
                          Case{OwnServiceFake::Failure::Undecryptable, 200, Check::undecryptable},
                          Case{OwnServiceFake::Failure::NoResult, 200, Check::missingText},
                          Case{OwnServiceFake::Failure::NotObject, 200, Check::notAnObject}}) {
        SCOPED_TRACE(ServiceReply::describe(c.check));
        service.failNext("point.query", c.failure);
        EXPECT_EQ(send("point.query", fnd::Value()), std::nullopt);
        EXPECT_EQ(util->statusCode(), c.status);
        EXPECT_EQ(capi.checkReply(*util).check(), c.check);
    }
    EXPECT_TRUE(send("point.query", fnd::Value()));
    EXPECT_EQ(capi.checkReply(*util).check(), ServiceReply::Check::accepted);
}

TEST_F(CapiTest, WithoutAUsableCertificateNothingIsSent) {
    const std::string bundled = fnd::Bundle::main().path();
    const std::string bare = home.root() + "/bundle";
    ASSERT_TRUE(fnd::FileManager::createDirectories(bare));
    ASSERT_TRUE(fnd::FileManager::copy(bundled + "/Info.plist", bare + "/Info.plist"));
    fnd::Bundle::setMainPath(bare);
    Capi missing;
    EXPECT_EQ(missing.ec("point.query", fnd::Value()), std::nullopt);

    ASSERT_TRUE(fnd::FileManager::writeAtomically(bare + "/zentravo.puk", std::string("not a zlib stream")));
    Capi damaged;
    EXPECT_EQ(damaged.serviceRequest("point.query", fnd::Value()), std::nullopt);
    fnd::Bundle::setMainPath(bundled);
    EXPECT_EQ(service.http().requestCount(), 0u);
}

}  // namespace
