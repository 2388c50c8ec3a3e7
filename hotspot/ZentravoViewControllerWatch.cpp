// The connection screen's one-second watch: a thread of the screen's group keeps a repeating timer
// whose every tick runs on the main thread while the thread waits.

#include "ZentravoViewController.h"

#include "InstanceObject.h"
#include "ProvinceMapper.h"
#include "RoamingManager.h"
#include "RunLoop.h"
#include "Thread.h"
#include "ThreadGroup.h"
#include "Timer.h"
#include "VelantraWifi.h"

#include <atomic>

namespace {

constexpr double kTickInterval = 1.0;
constexpr int kTicksAwayAllowed = 2;
constexpr int kProbeCycle = 60;
constexpr int kOnlineProbeTick = 5;
constexpr int kOfflineProbeTick = 10;

}  // namespace

// Shared by the screen and its watch thread, which sets it while its timer runs.
struct ZentravoViewController::Watch {
    std::atomic<bool> ticking{false};
};

bool ZentravoViewController::isWatching() const {
    return watch_ && watch_->ticking;
}

void ZentravoViewController::startTimerThread() {
    auto watch = std::make_shared<Watch>();
    watch_ = watch;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    threads_.start([watch, weak] {
        VelantraWifi::shareWifiManager().refreshWifiState();
        fnd::RunLoop& loop = fnd::RunLoop::current();
        fnd::ThreadGroup::onCancel([&loop] { loop.stop(); });
        const auto timer = fnd::Timer::schedule(kTickInterval, true, [weak](fnd::Timer&) {
            // The tick runs on the main thread; the thread waits for it, so ticks never overlap.
            fnd::Thread::performOnMain(
                [weak] {
                    if (const auto screen = weak.lock()) static_cast<ZentravoViewController&>(*screen).timerEventDo();
                },
                true);
        }, loop);
        watch->ticking = true;
        while (!fnd::ThreadGroup::cancelRequested()) loop.run();
        timer->invalidate();
        watch->ticking = false;
    });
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
