// The payment service's sign reply ("SignForIOSService": "productIdentifier" and the order's
// payment-client parameters as the JSON text "standby") read by the purchase confirmation, and the
// order it builds from them: written as the purchase in progress, signed with the shop's key and
// handed to the payment client, whose sheet reads it back and is cancelled. It is reached as a
// person buys with the payment client: the phone typed and "开始购买" tapped, the order created
// (answered with an order of the lab's), then the signing request over HTTP to a loopback server
// that answers with the input sealed as the payment service seals it. The container is emptied
// after each input.
#include "HandOffs.h"
#include "ReplyRoad.h"

#include "ConfirmBuyViewController.h"
#include "PaymentService.h"

#include "Driver.h"
#include "UserDefaults.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ReplyRoad::shared().answerAt(std::string(PaymentService::kPathPrefix) + "CreateOrderNumberForIOSService",
                                 R"({"orderID":"T20231114000001","result":200})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    fnd::UserDefaults::standardUserDefaults().setInteger("PayType", 0);  // the payment client
    auto screen = std::make_shared<ConfirmBuyViewController>();
    screen->setTokenStr("a3f9c2e1");
    screen->setCardidInAppstore("com.tivoro.card60");
    screen->setCardamountidInServices("6");
    screen->setCarddescription("60分钟-¥6元");
    screen->setValidetime("30天");
    ReplyRoad::show(screen);
    road.take(data, size, {[] {
                  ui::Driver driver;
                  driver.typeInto("#phone", "13301234567");
                  driver.pressReturn();
                  driver.tap("开始购买");
              }});
    fuzz_support::cancelHandOffs();
    road.finishExchanges();
    road.closePopups();
    screen.reset();
    ReplyRoad::serveReady();
    ReplyRoad::forgetStoredState();
    return 0;
}
