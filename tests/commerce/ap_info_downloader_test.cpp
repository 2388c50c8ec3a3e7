/*
 * Checks ApInfoDownloader, which fetches a time card's remaining time from the balance fake and
 * its expiry from the "card.life" call of OwnServiceFake. It reports each figure to its delegate
 * together with the row index path it was given. Figures records those callbacks so tests can
 * compare them by value. The fixture wires one downloader to kTimeCard at kRow, and settle
 * advances virtual time so answers and time-outs end without real waiting. Together the tests show
 * that only well-formed answers produce a callback, that non-card usernames send nothing, and that
 * cancelled or destroyed downloaders stay silent.
 */
#include "CommerceTest.h"

#include "ApInfoDownloader.h"
#include "ApInfoDownloaderDelegate.h"

#include "Json.h"

#include "OwnServiceFake.h"
#include "TimeCardBalanceService.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using commerce_test::CommerceTest;
using lab::OwnServiceFake;
using lab::TimeCardBalanceService;

constexpr const char* kTimeCard = "CH123456789";
constexpr const char* kMobile = "13301234567";

// Stores both callbacks as long values, so one pair type compares lefttimes and expiretimes
// against literal vectors.
struct Figures : ApInfoDownloaderDelegate {
    void appApInfomationDidLoadWithLefttime(const ui::IndexPath& indexPath, int seconds) override {
        lefttimes.push_back({indexPath, seconds});
    }
    void appApInfomationDidLoadWithExpiretime(const ui::IndexPath& indexPath, long seconds) override {
        expiretimes.push_back({indexPath, seconds});
    }
    std::vector<std::pair<ui::IndexPath, long>> lefttimes;
    std::vector<std::pair<ui::IndexPath, long>> expiretimes;
};

class ApInfoDownloaderTest : public CommerceTest {
protected:
    void SetUp() override {
        CommerceTest::SetUp();
        useSettings({&balance, &service});
        downloader = std::make_unique<ApInfoDownloader>();
        downloader->setUsername(kTimeCard);
        downloader->setIndexPathInTableview(kRow);
        downloader->setDelegate(&figures);
    }

    // Answers "card.life" with `reply` and keeps the parameters it was asked with.
    void answerCardLife(std::string reply) {
        service.handle("card.life", [this, reply](const OwnServiceFake::Envelope& envelope) {
            // Stores the request's "ex" member so tests can check the card number and password
            // that were sent; a body that does not parse becomes fnd::Value() before the lookup.
            asked.push_back(fnd::Json::parse(envelope.json).value_or(fnd::Value()).get("ex"));
            return reply;
        });
    }

    // Lets every exchange end (by its answer or its time-out).
    void settle() {
        // Sixty seconds of the virtual time CommerceTest sets up, so time-outs fire at once;
        // draining the main loop then delivers whatever was pending.
        fnd::Clock::advance(60);
        drainMain();
    }

    // Differs from the index paths the tests build with forRow(n, 0), so a callback's index path
    // shows which downloader sent it.
    const ui::IndexPath kRow = ui::IndexPath::forRow(3, 1);
    TimeCardBalanceService balance;
    OwnServiceFake service;
    Figures figures;
    std::vector<fnd::Value> asked;
    std::unique_ptr<ApInfoDownloader> downloader;
};

TEST_F(ApInfoDownloaderTest, TimeLeftOfATimeCardComesWithTheRowsIndexPath) {
    // A balance of "-1" is expected to arrive as 3600 seconds here, and "-2" as 7200 in the next
    // test.
    balance.setBalance(kTimeCard, "-1");
    downloader->startDownload();
    ASSERT_TRUE(spinUntil([&] { return !figures.lefttimes.empty(); }));
    EXPECT_EQ(figures.lefttimes, (std::vector<std::pair<ui::IndexPath, long>>{{kRow, 3600}}));
    EXPECT_EQ(balance.accountsAsked(), std::vector<std::string>{kTimeCard});
    EXPECT_TRUE(balance.problems().empty());
}

TEST_F(ApInfoDownloaderTest, RefusedOrFailedBalanceRepliesGiveNoCallback) {
    // An unknown card (result code 1), a server error and a reset connection, each on its own row;
    // then a known card whose answer comes after theirs.
    balance.server().enqueue("POST", TimeCardBalanceService::kServicePath, lab::Answer::make(500, "busy"));
    balance.server().enqueue("POST", TimeCardBalanceService::kServicePath, lab::Answer::reset());
    std::vector<std::unique_ptr<ApInfoDownloader>> rows;
    for (int row = 0; row < 3; ++row) {
        rows.push_back(std::make_unique<ApInfoDownloader>());
        rows.back()->setUsername(kTimeCard);
        rows.back()->setIndexPathInTableview(ui::IndexPath::forRow(row, 0));
        rows.back()->setDelegate(&figures);
        rows.back()->startDownload();
        // Each row waits for its request to reach the server before the next row starts, so the
        // queued answers are handed out one row at a time.
        ASSERT_TRUE(spinUntil([&] { return balance.server().requestCount() >= rows.size(); }));
    }
    balance.setBalance("CH987654321", "-2");
    downloader->setUsername("CH987654321");
    downloader->startDownload();
    ASSERT_TRUE(spinUntil([&] { return !figures.lefttimes.empty(); }));
    // Once the known card's figure arrives, settle lets the failed rows run out; a single 7200
    // entry for kRow shows that none of them called back.
    settle();
    EXPECT_EQ(figures.lefttimes, (std::vector<std::pair<ui::IndexPath, long>>{{kRow, 7200}}));
}

TEST_F(ApInfoDownloaderTest, ExpiryIsTheServicesMillisecondsDividedBy1000WhateverItsResult) {
    answerCardLife(R"({"result": 7, "expiredate": 1735689599999})");
    downloader->startFetchExpireTime(kTimeCard, "Pw#1");
    ASSERT_TRUE(spinUntil([&] { return !figures.expiretimes.empty(); }));
    // 1735689599999 ms divided by 1000 gives 1735689599, with the trailing 999 dropped; result 7
    // does not stop the callback.
    EXPECT_EQ(figures.expiretimes, (std::vector<std::pair<ui::IndexPath, long>>{{kRow, 1735689599L}}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], fnd::Value::dictionary({{"cn", kTimeCard}, {"pwd", "Pw#1"}}));
}

// A reply that gives no date is no expiry figure: without one the row shows nothing and asks
// again the next time it is drawn, where a 0 read as the expiry showed "帐号已过期".
TEST_F(ApInfoDownloaderTest, RepliesWithoutAnExpiryDateGiveNoCallback) {
    constexpr const char* kDated = "CH987654321";
    // The last case gives 999 ms, which divides to 0 and so counts as no date, just like the
    // literal zero.
    const std::vector<std::pair<const char*, const char*>> replies = {
        {"unknown card", R"({"result": 2, "description": "卡号不存在"})"},
        {"no date", R"({"result": 0})"},
        {"null date", R"({"result": 0, "expiredate": null})"},
        {"text date", R"({"result": 0, "expiredate": "2025-01-01"})"},
        {"zero date", R"({"result": 0, "expiredate": 0})"},
        {"less than a second", R"({"result": 0, "expiredate": 999})"},
    };
    for (const auto& [name, reply] : replies) {
        SCOPED_TRACE(name);
        figures.expiretimes.clear();
        // The dated card's answer, asked for after the other one was served, shows that the
        // answers have come back.
        service.handle("card.life", [reply = std::string(reply), kDated](const OwnServiceFake::Envelope& envelope) {
            const fnd::Value parameters = fnd::Json::parse(envelope.json).value_or(fnd::Value()).get("ex");
            return parameters.get("cn").stringValue() == kDated ? std::string(R"({"result": 0, "expiredate": 1735689599999})")
                                                                 : reply;
        });
        const std::size_t before = service.envelopes().size();
        downloader->startFetchExpireTime(kTimeCard, "pw");
        // Waiting for this request to arrive keeps the dated request strictly after it.
        ASSERT_TRUE(spinUntil([&] { return service.envelopes().size() == before + 1; }));
        ApInfoDownloader dated;
        dated.setUsername(kDated);
        dated.setIndexPathInTableview(ui::IndexPath::forRow(0, 0));
        dated.setDelegate(&figures);
        dated.startFetchExpireTime(kDated, "pw");
        ASSERT_TRUE(spinUntil([&] { return !figures.expiretimes.empty(); }));
        // A further 300 ms with no second callback shows that the undated reply produced none.
        EXPECT_FALSE(test_support::spinUntil([&] { return figures.expiretimes.size() > 1; },
                                             std::chrono::milliseconds(300)));
        EXPECT_EQ(figures.expiretimes,
                  (std::vector<std::pair<ui::IndexPath, long>>{{ui::IndexPath::forRow(0, 0), 1735689599L}}));
    }
}

TEST_F(ApInfoDownloaderTest, UnreadableExpiryRepliesGiveNoCallback) {
    answerCardLife(R"({"result": 0, "expiredate": 1000})");
    // The default answer holds 1000 ms, a nonzero one second, so any callback would reveal a
    // failed reply being read. Each failure applies to the next call only, hence one wait per
    // mode.
    for (const OwnServiceFake::Failure failure :
         {OwnServiceFake::Failure::ServerError, OwnServiceFake::Failure::Empty, OwnServiceFake::Failure::Undecryptable,
          OwnServiceFake::Failure::NoResult, OwnServiceFake::Failure::NotObject}) {
        service.failNext("card.life", failure);
        const std::size_t before = service.envelopes().size();
        downloader->startFetchExpireTime(kTimeCard, "pw");
        ASSERT_TRUE(spinUntil([&] { return service.envelopes().size() == before + 1; }));
    }
    settle();
    EXPECT_TRUE(figures.expiretimes.empty());
}

TEST_F(ApInfoDownloaderTest, OtherAccountsAreNeverAsked) {
    answerCardLife(R"({"result": 0, "expiredate": 1000})");
    // A mobile number instead of a time card: the downloader must contact neither the balance
    // service nor card.life.
    downloader->setUsername(kMobile);
    downloader->startDownload();
    downloader->startFetchExpireTime(kMobile, "pw");
    settle();
    EXPECT_EQ(balance.server().requestCount(), 0u);
    EXPECT_TRUE(service.envelopes().empty());
    EXPECT_TRUE(figures.lefttimes.empty());
    EXPECT_TRUE(figures.expiretimes.empty());
}

TEST_F(ApInfoDownloaderTest, CancelledOrDestroyedDownloadersCallNobody) {
    balance.setBalance(kTimeCard, "-1");
    answerCardLife(R"({"result": 0, "expiredate": 1000})");
    downloader->startDownload();
    // Each start is cancelled by its own call, so the remaining-time and expiry requests are
    // cancelled separately.
    downloader->cancelDownload();
    downloader->startFetchExpireTime(kTimeCard, "pw");
    downloader->cancelFetchExpireTime();
    auto second = std::make_unique<ApInfoDownloader>();
    second->setUsername(kTimeCard);
    second->setDelegate(&figures);
    second->startDownload();
    second->startFetchExpireTime(kTimeCard, "pw");
    // The second downloader is destroyed with both requests in flight and never had an index path
    // set; its answers must reach no delegate.
    second.reset();
    settle();
    EXPECT_TRUE(figures.lefttimes.empty());
    EXPECT_TRUE(figures.expiretimes.empty());
}

}  // namespace
