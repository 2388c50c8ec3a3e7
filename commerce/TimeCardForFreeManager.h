#pragma once

#include "HttpUtilDelegate.h"
#include "ServiceReply.h"
#include "TipsViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {
class URLRequest;
}  // namespace fnd
namespace ui {
class View;
}  // namespace ui

class Capi;
class HttpUtil;
class TimeCardForFreeManagerDelegate;

// Turns payments and gifts into time-card accounts, on these roads:
//   getCardByIAP          an App Store receipt (fresh purchase, or recovery of a kept one): blocking
//   getCardByAlipay       an order the payment client reported paid: blocking, retried twice 5 s apart
//   checkKeptClientOrder  a payment-client order kept for recovery, asked about in silence: blocking
//   getTokenFromServer    the free ten-minute card of the purchase screen (its delegate hears)
//   getCardBySong         the daily free card ("beginSong" / "endSong", a tips box)
//   getCardByMovieSong    the movie/song card of a free-zone page ("autoLogin" or "getcardfailed")
// Paid and daily cards come from the payment service (PaymentService), the movie/song card from the
// own service ("temp.card"). Paid cards are added to the account list (row -1) and announced with
// the alert "保存帐号" and "successDownload"; failures show an alert naming the customer-service
// number (deployment setting "service.hotline") and keep the paid purchase recoverable.
//
// The purchase records (FileUtil) carry a purchase across launches: the purchase in progress
// ("last…" keys) and the one to recover ("renew…" keys); removeStandby, removeReceipt,
// copyLastReceipt, copyLastAlipayOrder and removeRenewReceipt keep them. The purchase to recover
// is one purchase: an App Store one holds "renewReceipt", a payment-client one kRenewStandbyKey.
// Neither kind replaces the other: a payment-client order kept while an App Store receipt waits
// (or a receipt kept while an order waits) is held beside the receipt, under kRenewClientOrderKey,
// and becomes the purchase to recover once the receipt's is recovered or dropped. Nor does another
// purchase of the same kind replace a kept one: an App Store transaction whose receipt finds another
// kept stays unfinished with the store, which delivers it again at the next launch, and a
// payment-client order that finds another kept stays awaited in the purchase in progress, for the
// card shop to keep once the kept one went; the person is told that an earlier purchase still waits.
// Every paid road stores its card before it lets go of the record that leads to it: a process that
// ends between the two asks again with the same record, and the payment service gives the same
// card. A card that could not be stored (a full disk) is shown all the same and keeps that record,
// and the person is told, once, that it is not kept on this device and will be stored again; a
// recovery whose card could not be stored uses none of the card shop's attempts ("recoverNum").
//
// A payment-client order is awaited from the moment the client takes it (kAlipayAwaitedKey in the
// purchase in progress) until its card is stored or the client's answer says it was not paid. An
// awaited order whose card the application no longer fetches (the process ended, the fetch gave
// up, a newer order took its place) may have been paid at the shop, or never: copyLastAlipayOrder
// keeps it for recovery, and checkKeptClientOrder asks the shop about it without a word to the
// person, who hears of it only when its card comes. Only an App Store receipt is offered for
// recovery (the card shop's prompt).
//
// Callers set the delegate before they ask: the purchase screen sets itself, every other caller
// sets it to null. Main thread only; the blocking roads spin the main run loop meanwhile.
// Decrypted replies, receipts, tokens and card passwords are never logged.
class TimeCardForFreeManager : private HttpUtilDelegate, private TipsViewDelegate {
public:
    static constexpr int kTokenTries = 3;
    // Repeats of the asynchronous token request answered 7006 before it counts as a failure.
    static constexpr int kTokenRepeats = 3;
    static constexpr int kCardTimeout = 120;
    static constexpr int kMovieSongTimeout = 30;
    static constexpr double kAlipayRetrySeconds = 5;
    static constexpr int kAlipayRetries = 2;
    // In the purchase in progress: true while its order is with the payment client, awaited.
    static constexpr const char* kAlipayAwaitedKey = "lastAlipayAwaited";
    // In the purchase to recover: the order parameters ("laststandbyDic") of a payment-client order.
    static constexpr const char* kRenewStandbyKey = "renewstandbyDic";
    // In the purchase to recover when it holds an App Store receipt: a payment-client order kept
    // beside it, its own "renew…" record.
    static constexpr const char* kRenewClientOrderKey = "renewAlipayOrder";
    // In the purchase in progress: the receipt (data) of the last App Store purchase whose card was
    // stored. A store that delivers its transaction again (it could not record the finish) has it
    // finished without a word.
    static constexpr const char* kStoredReceiptKey = "lastStoredReceipt";
    // The card services' refusal of an order the shop has no payment for ("订单未支付").
    static constexpr int kOrderUnpaid = 404;

    static TimeCardForFreeManager& sharedManager();

    TimeCardForFreeManagerDelegate* delegate() const { return delegate_; }
    // Not owned; may be null.
    void setDelegate(TimeCardForFreeManagerDelegate* delegate) { delegate_ = delegate; }
    int getNum() const { return getNum_; }
    void setGetNum(int retries) { getNum_ = retries; }

    // The card of an App Store payment: `receipt` is the receipt in standard Base64. A recovery
    // reads the "renew…" record, a fresh purchase the "last…" record. For a fresh purchase `finish`
    // (the store's finishing of its transaction) is called once the card is stored or the receipt
    // kept for recovery (as a card that could not be stored is), or when the receipt is that of a
    // card already stored (kStoredReceiptKey), and always before the purchase in progress lets the
    // order go: until then a process that ends gets the transaction again at the next launch and
    // fetches with the same order. A card or a receipt that could not be written, or a receipt that
    // finds another transaction's kept, leaves the transaction unfinished, and the person is told.
    // So does a purchase in progress that cannot be read for now, told as a store's file that
    // cannot be read (fnd::UnreadableFile::announceNotWritten): its order may be the one paid for.
    // A purchase in progress that names no order (no phone, or no order) shows its failure, and
    // the receipt is kept for recovery all the same, with the order values there are: a recovery
    // sends a kept receipt whatever order values it has, and asks for none without a receipt.
    void getCardByIAP(bool isRenew, const std::string& receipt, const std::function<void()>& finish = {});
    // The card of the payment-client order `orderId` while it is the purchase in progress
    // ("lastPhoneNum", "lastOrderId"); nothing for an order that no longer is. A fetch that gives
    // up, or a card that could not be stored, keeps the order for recovery (copyLastAlipayOrder);
    // one that cannot be kept stays awaited in the purchase in progress, and the person is told.
    void getCardByAlipay(const std::string& orderId);
    // Asks the shop, in silence, for the card of the payment-client order kept for recovery (on its
    // own or beside an App Store receipt). A card the shop issues is stored and shown as after a
    // purchase (the alert "保存帐号") and the order goes once the card is stored; an order the shop
    // refuses as not paid (kOrderUnpaid) goes without a word, and so does a record that names no
    // order; without an answer about the order (no token, a failed exchange, another reply) it
    // stays for the next check. Blocking.
    void checkKeptClientOrder();
    // A token, with one blocking "AuthenService"; nothing when the reply has none.
    std::optional<std::string> getTokenSycn();
    // The sealed "AuthenService" request that asks for a token; nothing when it cannot be sealed.
    static std::optional<fnd::URLRequest> tokenRequest();
    // The token of an "AuthenService" reply body, whatever its status: nothing unless it opens to a
    // non-empty object with a non-empty "token".
    static std::optional<std::string> tokenOfReply(std::string_view body);
    // The raw reply bodies of the blocking card requests; nothing at once without a token.
    std::optional<std::string> getTimeCardDataFromSeverSycn(const std::optional<std::string>& token);
    std::optional<std::string> getTimeCardDataFromServerSycn(const std::optional<std::string>& token,
                                                             const std::string& receipt, bool isRenew);

    // The free ten-minute card: a token, then the card of the pending order.
    void getTokenFromServer();
    void getFreeTimeCard(const std::string& token);
    // The daily free card.
    void getCardBySong();
    // The free card of a free-zone page at `url` (nothing: no address).
    void getCardByMovieSong(const std::optional<std::string>& url);

    // Purchase-record upkeep.
    // The order of the purchase in progress ("lastOrderId"); empty when there is none.
    static std::string orderInProgress();
    static void removeStandby();
    static void removeReceipt();
    // Keeps the App Store purchase in progress as the purchase to recover (replacing an earlier
    // receipt of the same transaction only; a kept payment-client order goes beside it) and drops it
    // from the purchase in progress, with the order values it has. Nothing without a receipt, nor
    // while another transaction's receipt is kept.
    static void copyLastReceipt();
    // Drops the purchase to recover; a payment-client order kept beside it takes its place.
    static void removeRenewReceipt();
    // Marks the order of the purchase in progress as awaited from the payment client, or not.
    static void setAlipayOrderAwaited(bool awaited);
    // When the purchase in progress is an awaited payment-client order and no other order is kept:
    // saves it as the purchase to recover (beside a kept receipt), drops it from the purchase in
    // progress ("lastPhoneNum" stays) and answers true. Otherwise changes nothing.
    static bool copyLastAlipayOrder();

    // How many daily and movie/song cards were asked for since start.
    int requests() const { return requests_; }
    // The tips boxes the manager shows until they close.
    const std::vector<std::shared_ptr<ui::View>>& tipsViews() const { return tipsViews_; }

private:
    TimeCardForFreeManager();
    ~TimeCardForFreeManager() override;

    // What a paid-card reply said.
    struct CardOutcome {
        bool issued = false;
        std::string failureText;
        fnd::Value card;
        // The "result" of a readable refusal; 0 for any other outcome.
        std::int64_t refusal = 0;
    };
    CardOutcome judgeCardReply(const std::optional<std::string>& body) const;
    // What became of a paid purchase asked to be kept for recovery.
    enum class Keeping {
        kept,
        // Nothing to keep: a receipt that is no Base64, or a payment-client order that is not
        // awaited or lacks its phone, number or parameters.
        notWhole,
        // It could not be read or written, or holds no receipt (its write failed).
        notKept,
        // Another purchase of its kind is kept: this one stays where the next launch finds it.
        anotherKept,
    };
    // Saves the App Store purchase in progress as the purchase to recover, with the order values it
    // has (copyLastReceipt without the removal); never notWhole.
    static Keeping keepLastReceipt();
    // Saves `receipt` (standard Base64) of a paid transaction whose purchase in progress `last`
    // names no order as the purchase to recover, with the order values `last` has.
    static Keeping keepReceiptWithoutOrder(const std::string& receipt, const fnd::Value& last);
    // Saves `renew`, a receipt and its order values, as the purchase to recover, beside a kept
    // payment-client order.
    static Keeping keepReceipt(fnd::Value renew);
    // copyLastAlipayOrder, telling why an order was not kept.
    static Keeping keepLastAlipayOrder();
    // Tells the person that the paid purchase whose card did not come was not kept for recovery.
    static void tellNotKept(Keeping keeping);
    // removeReceipt for the App Store purchase whose card is stored: its receipt `receipt` (data;
    // null: none) stays as kStoredReceiptKey, in the same write.
    static void removeReceiptOfStoredCard(const fnd::Value& receipt);
    // Shows the card (the alert "保存帐号") and adds a card with a password to the account list;
    // false when the list could not be written (a list that holds it, whose current account could
    // not be written, stores it).
    bool deliverPaidCard(const fnd::Value& card);
    void deliverRecoveredCard(const fnd::Value& card);
    // Keeps the payment-client order in progress, whose fetch gave up, for recovery.
    void giveUpClientOrder();
    // Drops the payment-client order `orderId` from the purchase to recover, where it still is.
    static void dropKeptClientOrder(const std::string& orderId);
    std::optional<std::string> tokenWithRetries();
    std::optional<std::string> blockingCardRequest(const std::string& service, const fnd::Value& members);
    std::optional<std::string> clientCardRequest(const std::string& token, const std::string& phone, const std::string& orderId);

    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;
    void dismissTipsView(TipsView& tipsView) override;

    void tokenAnswered(HttpUtil& util);
    void freeCardAnswered(HttpUtil& util);
    void songAnswered(HttpUtil& util);
    void movieSongAnswered(HttpUtil& util);
    void failFreeCard(const std::optional<std::string>& text);
    void showTips(const std::string& text);

    std::shared_ptr<HttpUtil> httputil1_;
    std::shared_ptr<HttpUtil> httputil2_;
    std::optional<std::string> token_;
    std::unique_ptr<Capi> capi_;
    std::unique_ptr<Capi> movieSong_capi_;
    TimeCardForFreeManagerDelegate* delegate_ = nullptr;
    int getNum_ = 0;
    int tokenRepeats_ = 0;
    int requests_ = 0;
    std::vector<std::shared_ptr<ui::View>> tipsViews_;
};
