#include "PointsExchangeOutcome.h"

#include "AccountConfigUtil.h"
#include "SetAsideExchangePasswords.h"

#include "AlertView.h"
#include "AlertViewDelegate.h"
#include "DateFormat.h"
#include "Log.h"
#include "Settings.h"
#include "Value.h"

#include <memory>

namespace {

std::string hotline() { return fnd::Settings::shared().stringOr("service.hotline", ""); }

void showAlert(const std::string& message, const std::string& button) {
    std::make_shared<ui::AlertView>("提示", message, nullptr, button)->show();
}

// The alert that tells of an exchange whose answer never came; it removes the exchange's record
// once the person has pressed its button. Kept by the application while it is shown.
class UnansweredExchangeAlert : public ui::AlertView, private ui::AlertViewDelegate {
public:
    explicit UnansweredExchangeAlert(const std::string& message) : ui::AlertView("提示", message, nullptr, "确定") {
        setDelegate(this);
    }

private:
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override {
        (void)alertView, (void)buttonIndex;
        PointsExchangeRecord::remove();
    }
};

// Where a card the account list could not take is kept besides the alert that shows it.
enum class CardKept {
    withItsExchange,  // its exchange's record holds it: the next launch stores it
    onlyInTheAlert,
};

// Stores the recorded card in the account list and tells where it went; the record goes once the
// list holds the card.
void keepCard(const PointsExchangeRecord& record, CardKept kept) {
    if (AccountConfigUtil::storeAccount(
            fnd::Value::dictionary({{"CFG_UserName", record.account}, {"CFG_Password", record.password}}), -1,
            "points exchange: the exchanged card")) {
        PointsExchangeRecord::remove();
        showAlert("您已成功兑换时长卡,系统将为你保存至\"我的时长卡\"！如有问题可联系客服" + hotline(), "保存帐号");
        return;
    }
    fnd::Log::warning("points exchange: the account list did not take the exchanged card");
    std::string told = "您已成功兑换时长卡\n帐号：" + record.account + "\n密码：" + record.password +
                       "\n时长卡暂时无法写入本机存储，请记下帐号和密码。";
    if (kept == CardKept::withItsExchange) told += "请检查存储空间后重新启动客户端，客户端将再次为您保存此卡，";
    showAlert(told + "如有问题可联系客服" + hotline(), "确定");
}

}  // namespace

void PointsExchangeOutcome::cardIssued(const PointsExchangeRecord& record) {
    // The answer is kept first, in one write: from then on the exchange's record reads as the card
    // issued, and a process that ends before the list holds the card stores it at its next start.
    if (!record.keepAnswer()) {
        fnd::Log::warning("points exchange: the card was not kept with its exchange");
        keepCard(record, CardKept::onlyInTheAlert);
        return;
    }
    // The answer kept reads as the card whether the record names it or not.
    if (!record.save()) fnd::Log::warning("points exchange: the exchange's record does not name its card");
    keepCard(record, CardKept::withItsExchange);
}

void PointsExchangeOutcome::unanswered(const PointsExchangeRecord& record, const std::string& cause) {
    const std::string told = "您于" + fnd::DateFormat("yyyy-MM-dd HH:mm").format(record.time) + "以" +
                             std::to_string(record.points) + "个时长豆兑换一张" + record.card +
                             "，客户端未收到兑换结果，时长卡未能保存。如时长豆已扣除，请联系客服" + hotline() + "。";
    std::make_shared<UnansweredExchangeAlert>(cause.empty() ? told : cause + "\n" + told)->show();
}

bool PointsExchangeOutcome::resume() {
    // A record read now may be set aside under the name of one a rescue removed: what is kept for
    // that one goes first. Until it can, the record is not read.
    if (!SetAsideExchangePasswords::prune()) {
        fnd::Log::warning("points exchange: the exchange record is left for a later read");
        return false;
    }
    const std::optional<PointsExchangeRecord> record = PointsExchangeRecord::read();
    // With no record at its name now, a card's password the keychain holds belongs to a record set
    // aside, or to none (a process ended between removing a record and its password).
    SetAsideExchangePasswords::reconcile();
    if (!record) return false;
    if (record->hasCard())
        keepCard(*record, CardKept::withItsExchange);
    else
        unanswered(*record, {});
    return true;
}
