#pragma once

#include "PointsExchangeRecord.h"

#include <string>

// What becomes of a recorded points exchange (PointsExchangeRecord) once its answer is read, or
// once no answer can come any more. Main thread only.
//
// The service issued a card: its answer (account and password) is kept with the exchange first,
// in one write of the keychain (PointsExchangeRecord::keepAnswer), before anything else changes;
// then the record names the card, the card is stored in the account list as a login account
// (AccountConfigUtil::storeAccount), and only then is the record removed; the person hears where it
// went: "您已成功兑换时长卡,系统将为你保存至"我的时长卡"！如有问题可联系客服" and the hotline (提示,
// 保存帐号). A process that ends anywhere after that first write leaves the card stored after the
// next start, once (the list takes an account it holds as it is); until the record is removed, that
// start stores it and tells the same. A card the list could not take stays kept with its exchange
// (by the answer alone when the record could not name it), to be stored at the next start, and the
// person is shown it: "您已成功兑换时长卡\n帐号：<account>\n密码：<password>\n时长卡暂时无法写入本机存储，
// 请记下帐号和密码。请检查存储空间后重新启动客户端，客户端将再次为您保存此卡，如有问题可联系客服" and
// the hotline (提示, 确定); when the answer could not be kept with its exchange either, that alert is
// all that keeps the card, and says so: it ends "请记下帐号和密码。如有问题可联系客服" and the hotline,
// and the next start tells of the exchange as one whose answer never came.
//
// No answer was read (a failure, a time-out, an answer that cannot be read, or a process that
// ended while it waited or before the keychain's write of the answer was published, which leaves
// nothing of the answer on disk): none of the service's operations names the card an exchange
// issued but its own answer, so the person is told what was spent and when, and whom to ask:
// "您于<yyyy-MM-dd HH:mm>以<points>个时长豆兑换一张<card>，客户端未收到兑换结果，时长卡未能保存。
// 如时长豆已扣除，请联系客服" the hotline and "。" (提示, 确定), after the cause and a line break when one
// is given. That is said of such an exchange alone: one whose answer was kept is stored. The record
// is kept until the person has pressed the button, so an alert the process ended under is shown
// again at the next start.
//
// The hotline is the deployment setting "service.hotline".
class PointsExchangeOutcome {
public:
    PointsExchangeOutcome() = delete;

    // `record` carries the card the service issued (account and password).
    static void cardIssued(const PointsExchangeRecord& record);
    static void unanswered(const PointsExchangeRecord& record, const std::string& cause);
    // At the launch, and before another exchange: an exchange an earlier process or screen left
    // recorded goes the way of its record (its card stored, as the record or the answer kept with
    // it names it, or the person told that no answer came). True when the person was told of it;
    // false when nothing is recorded, or the record could not be read now (it was set aside and
    // told of, or is left for a later read). Before the record is read, what is kept for records
    // set aside and since removed goes; while that cannot be done (SetAsideExchangePasswords::prune)
    // the record is left for a later read. With no record at its name then, a card's password the
    // keychain holds goes to the records set aside, or is removed
    // (SetAsideExchangePasswords::reconcile); while a record stands, what the keychain keeps for it
    // stays.
    static bool resume();
};
