// The connection screen's one-second watch: a repeating timer on the main loop, each tick looking
// at the login there; ticks never overlap, and a slow one delays the next.

#include "ZentravoViewController.h"

#include "InstanceObject.h"
#include "ProvinceMapper.h"
#include "RoamingManager.h"
#include "Thread.h"
#include "Timer.h"
#include "VelantraWifi.h"

namespace {

constexpr double kTickInterval = 1.0;
constexpr int kTicksAwayAllowed = 2;
constexpr int kProbeCycle = 60;
constexpr int kOnlineProbeTick = 5;
constexpr int kOfflineProbeTick = 10;

}  // namespace

bool ZentravoViewController::isWatching() const {
    return watchTimer_ && watchTimer_->isValid();
}

void ZentravoViewController::startTimerThread() {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The watch begins after the set-up that started it: a first refresh of the Wi-Fi state, then
    // the timer.
    fnd::Thread::performOnMain(
        [weak] {
            const auto screen = weak.lock();
            if (!screen) return;
            VelantraWifi::shareWifiManager().refreshWifiState();
            static_cast<ZentravoViewController&>(*screen).watchTimer_ =
                fnd::Timer::schedule(kTickInterval, true, [weak](fnd::Timer&) {
                    if (const auto watched = weak.lock()) static_cast<ZentravoViewController&>(*watched).timerEventDo();
                });
        },
        false);
}

void ZentravoViewController::timerEventDo() {
    VelantraWifi& wifi = *wifi_;
    const bool roamingOn = InstanceObject::RoamingDisableInt() != 0;
    if (wifi.connected()) {
        offlineTicks_ = 0;
        ++onlineTicks_;
        const int left = wifi.timeLeft();
        if (left >= 1) {
            locationLabel_->setText(wifi.getTimeLeftString().value_or(std::string()));
        } else if (const auto& name = wifi.username()) {
            if (ProvinceMapper::IsMobile(*name))
                locationLabel_->setText(wifi.getLoginTimeString());
            else
                locationLabel_->setText(left == -2 ? "您的时长卡似乎已用完" : "正在获取剩余时长...");
        }
        if (wifi.isApConnected()) {
            disconnectTime_ = 0;
        } else if (disconnectTime_++ >= kTicksAwayAllowed) {
            velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
            wifi.resetVelantraWifiState();
            switchConnectButton(true);
        }
        if (onlineTicks_ % kProbeCycle == kOnlineProbeTick) {
            wifi.setCheckNetFailesTimes(0);
            wifi.checkNetworkConnected();
        }
        return;
    }
    if (roamingOn && RoamingManager::shardInstance().connected()) {
        RoamingManager& roaming = RoamingManager::shardInstance();
        if (roaming.timeLeft() >= 1)
            locationLabel_->setText(roaming.getTimeLeftString().value_or(std::string()));
        else
            locationLabel_->setText(roaming.getLoginTimeString());
        if (wifi.isRoamingApConnected()) {
            disconnectTime_ = 0;
        } else if (disconnectTime_++ >= kTicksAwayAllowed) {
            velantraWifiDidLoginStateChanged(VelantraWifi::kLoginOffline);
            roaming.resetVelantraRoamingState();
            switchConnectButton(true);
        }
        return;
    }
    wifi.refreshWifiState();
    onlineTicks_ = 0;
    ++offlineTicks_;
    if (offlineTicks_ % kProbeCycle == kOfflineProbeTick) {
        wifi.setCheckNetFailesTimes(2);
        wifi.checkNetworkConnected();
    }
}
