#include "PayOrder.h"
#include "PaymentResult.h"
#include "RsaDataSigner.h"
#include "RsaDataVerifier.h"

#include "LabCA.h"
#include "RsaIdentity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PayOrder, ItsTextReadsBackIntoTheSameFields) {
    kits::PayOrder order{"2088", "pay@shop", "OD1001", "60分钟卡", "时长卡", "6.00", "http%3A%2F%2Fshop%2Fnotify"};
    const std::string text = order.description();
    EXPECT_EQ(text.rfind("partner=\"2088\"&seller_id=\"pay@shop\"&out_trade_no=\"OD1001\"", 0), 0u);
    const std::optional<kits::PayOrder> read = kits::PayOrder::parse(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tradeNO, "OD1001");
    EXPECT_EQ(read->notifyURL, "http%3A%2F%2Fshop%2Fnotify");
    EXPECT_FALSE(kits::PayOrder::parse("partner=\"2088\""));
    EXPECT_FALSE(kits::PayOrder::parse("partner=\"unclosed"));
}

TEST(PaymentKitSignature, SignsWithTheShopKeyAndVerifiesOnlyWithItsPublicHalf) {
    const lab::RsaIdentity shop = lab::LabCA::shared().issueRsaIdentity("kit shop", 1024);
    const lab::RsaIdentity other = lab::LabCA::shared().issueRsaIdentity("kit other", 1024);
    const auto signer = kits::RsaDataSigner::fromPrivateKey(shop.privateKeyBase64());
    ASSERT_NE(signer, nullptr);
    const std::optional<std::string> signature = signer->signString("out_trade_no=\"OD1\"");
    ASSERT_TRUE(signature);
    const auto verifier = kits::RsaDataVerifier::fromPublicKey(shop.publicKeyBase64());
    const auto stranger = kits::RsaDataVerifier::fromPublicKey(other.publicKeyBase64());
    ASSERT_NE(verifier, nullptr);
    EXPECT_TRUE(verifier->verifyString("out_trade_no=\"OD1\"", *signature));
    EXPECT_FALSE(verifier->verifyString("out_trade_no=\"OD2\"", *signature));
    EXPECT_FALSE(stranger->verifyString("out_trade_no=\"OD1\"", *signature));
    EXPECT_FALSE(verifier->verifyString("out_trade_no=\"OD1\"", "not base64!"));
    EXPECT_EQ(kits::RsaDataSigner::fromPrivateKey("bm90IGEga2V5"), nullptr);
    EXPECT_EQ(kits::RsaDataVerifier::fromPublicKey(""), nullptr);
}

TEST(PaymentResultURL, IsReadOnlyFromTheClientsReturnAddress) {
    struct Case {
        const char* url;
        std::optional<int> status;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"tivorowifiAlipay://safepay/?resultStatus=9000&result=a%3D%22b%22&sign=c%2B", 9000, "a=\"b\""},
        {"tivorowifiAlipay://safepay/?resultStatus=6001", 6001, ""},
        {"tivorowifiAlipay://safepay/?result=x", std::nullopt, ""},
        {"tivorowifiAlipay://safepay/?resultStatus=90x0", std::nullopt, ""},
        {"tivorowifiAlipay://safepay/?resultStatus=4294967296", std::nullopt, ""},
        {"tivorowifiAlipay://safepay/?resultStatus=-99999999999", std::nullopt, ""},
        {"tivorowifiAlipay://safepay/?resultStatus=9000&result=%ZZ", std::nullopt, ""},
        {"wx123://pay/?resultStatus=9000", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto result = kits::PaymentResult::fromURL(c.url);
        ASSERT_EQ(result.has_value(), c.status.has_value());
        if (!result) continue;
        EXPECT_EQ(result->statusCode, *c.status);
        EXPECT_EQ(result->resultString, c.result);
    }
    EXPECT_EQ(kits::PaymentResult::fromURL("a://safepay/?resultStatus=1&sign=c%2B")->signString, "c+");
}

}  // namespace
