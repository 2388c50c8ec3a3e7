#pragma once

#include "FileUtil.h"
#include "HttpUtil.h"
#include "PaymentService.h"
#include "TimeCardForFreeManager.h"

#include <gtest/gtest.h>

#include <string>

namespace commerce_test {

// The App Store purchase in progress as the purchase screen leaves it: an order created at the
// lab's payment service for `product` and `phone`, kept as the last transaction "t-1". Gives the
// order number (empty, with a failure recorded, when the lab made none).
inline std::string pendingStorePurchase(const std::string& phone, const std::string& product) {
    const std::optional<std::string> token = TimeCardForFreeManager::sharedManager().getTokenSycn();
    fnd::Value members = PaymentService::commonMembers();
    members.set("transactionId", "t-1");
    members.set("cardId", product);
    members.set("phoneNumber", phone);
    members.set("token", token.value_or(""));
    members.set("dealType", "1");
    const std::string body =
        HttpUtil::create()->DoHttpRequestAndWait(*PaymentService::request("CreateOrderNumberForIOSService", members));
    const std::string order = PaymentService::checkReply(200, body, {false, true, "result"}).object()["orderID"].stringValue();
    EXPECT_FALSE(order.empty());
    EXPECT_TRUE(FileUtil::saveLastTransationConfig(fnd::Value::dictionary(
        {{"lastPhoneNum", phone}, {"lastOrderId", order}, {"lastProductId", product}, {"lastTransationId", "t-1"},
         {"lastcardType", "6"}, {"laststandbyDic", "{}"}})));
    return order;
}

}  // namespace commerce_test
