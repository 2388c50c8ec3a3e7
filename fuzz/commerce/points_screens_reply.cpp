// The points screens' readers of the own service's replies, each reached through its screen's own
// request over HTTP to a loopback server that answers with the input sealed as the service seals
// it, and drawn as the screen shows them:
//   0 the points history ("point.detail": the entries row by row, the balance and the bound phone)
//   1 the goods and their exchange ("point.good": the goods row by row; then the first good's
//     exchange button and its confirmation, "point.pay": the card stored, the new balance)
//   2 the binding screen's verification code ("get.sms")
//   3 the binding itself ("user.reg": the bound phone, the balance, the gift of points)
// The container is emptied after each input.
//
// Input: the first byte picks the request; the rest is the reply.
#include "ReplyRoad.h"

#include "BindingPhoneViewController.h"
#include "CreditDetailViewController.h"
#include "CreditsExchangeViewController.h"

#include "Application.h"
#include "Driver.h"
#include "DriverError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using fuzz_support::ReplyRoad;

namespace {

constexpr const char* kPhone = "13301234567";

// The binding screen with the phone typed, and the code when one is given.
void showBinding(const char* code) {
    ReplyRoad::show(std::make_shared<BindingPhoneViewController>());
    ui::Driver driver;
    driver.typeInto("#phone", kPhone);
    if (code != nullptr) driver.typeInto("#code", code);
}

// Presses `button` of the alert on top, when it is one that has it.
void pressConfirmation(const std::string& button) {
    if (ui::Application::sharedApplication().topPopup() == nullptr) return;
    try {
        ui::Driver().pressAlertButton(button);
    } catch (const ui::DriverError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    std::shared_ptr<CreditsExchangeViewController> goods;
    road.take(data, size,
              {[] {
                   auto history = std::make_shared<CreditDetailViewController>();
                   history->setUserId(kPhone);
                   ReplyRoad::show(history);
               },
               [&] {
                   goods = std::make_shared<CreditsExchangeViewController>();
                   goods->setNumberofCredits(1000);
                   ReplyRoad::show(goods);
                   road.finishExchanges();
                   ReplyRoad::draw();
                   goods->tapExchange(0);
                   pressConfirmation("兑换");
               },
               [] {
                   showBinding(nullptr);
                   ui::Driver().tap("获取验证码");
               },
               [] {
                   showBinding("246810");
                   ui::Driver().tap("完善信息");
               }});
    // The goods' pictures load on threads of their own.
    road.spinWhile([&] { return goods && goods->pendingDownloads() != 0; });
    ReplyRoad::draw();
    road.closePopups();
    goods.reset();
    ReplyRoad::serveReady();
    ReplyRoad::forgetStoredState();
    return 0;
}
