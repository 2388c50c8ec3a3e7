#pragma once

#include "ShopTest.h"

#include "CreditsExchangeViewController.h"
#include "NetFailedView.h"
#include "PointsExchangeRecord.h"

#include "DateFormat.h"
#include "Settings.h"

#include "OperatorBooks.h"
#include "PointsGoodsHandler.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shop_test {

// The points exchange screen on the shop's ground, with the lab's points shop selling two cards
// (601: 60 minutes for 100 points, 602: 180 minutes for 260) from books of its own.
class PointsExchangeTest : public ShopTest {
protected:
    PointsExchangeTest() : shop(ownService, books) {
        shop.setGoods({{"601", "", 60, "30天", 128, 100}, {"602", "", 180, "30天", 64, 260}});
    }
    void TearDown() override {
        if (screen) {
            EXPECT_TRUE(spinUntil([&] { return screen->pendingDownloads() == 0; }));
        }
        ShopTest::TearDown();
    }
    // Presents the screen in a navigation controller of its own, as the points bar does.
    void open(int credits, std::optional<std::string> phone = std::nullopt) {
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        settle();
        screen = std::make_shared<CreditsExchangeViewController>();
        screen->setNumberofCredits(credits);
        screen->setUserID(std::move(phone));
        navigation = std::make_shared<ui::NavigationController>(screen);
        root->presentViewController(navigation, false);
        settle();
        ASSERT_TRUE(spinUntil([&] { return !screen->badgeText().empty() || NetFailedView::isShown(*screen->view()); }));
        settle();
    }
    void exchangeAndWait(int row) {
        driver.tap("#exchange-" + std::to_string(row));
        ASSERT_NE(alert(), nullptr);
        driver.pressAlertButton("兑换");
        ASSERT_TRUE(spinUntil([&] { return screen->progressHud() == nullptr; }));
        settle();
    }

    // What the person is told of the first card's exchange, sent at the start, whose answer never
    // came: after `cause` and a line break when one is given.
    static std::string unansweredNotice(const std::string& cause = {}) {
        const std::string told = "您于" + fnd::DateFormat("yyyy-MM-dd HH:mm").format(kStart) +
                                 "以100个时长豆兑换一张60分钟时长卡，客户端未收到兑换结果，时长卡未能保存。如时长豆已扣除，请联系客服" +
                                 fnd::Settings::shared().string("service.hotline") + "。";
        return cause.empty() ? told : cause + "\n" + told;
    }
    static std::string storedNotice() {
        return "您已成功兑换时长卡,系统将为你保存至\"我的时长卡\"！如有问题可联系客服" +
               fnd::Settings::shared().string("service.hotline");
    }
    static bool exchangeRecorded() { return PointsExchangeRecord::read().has_value(); }
    // The keychain holds a recorded card's password.
    static bool cardPasswordKept() {
        return sec::Keychain().copy(PointsExchangeRecord::passwordItem()).status == sec::KeychainStatus::success;
    }
    // The exchange requests the service received.
    long exchangesSent() const {
        const std::vector<std::string> sent = operations();
        return std::count(sent.begin(), sent.end(), "point.pay");
    }

    lab::OperatorBooks books;
    lab::PointsGoodsHandler shop;
    std::shared_ptr<CreditsExchangeViewController> screen;
};

}  // namespace shop_test
