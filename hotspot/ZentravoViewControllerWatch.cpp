// The connection screen's one-second watch: a thread of its own keeps a repeating timer whose every
// tick runs on the main thread while the thread waits.

#include "ZentravoViewController.h"

#include "InstanceObject.h"
#include "ProvinceMapper.h"
#include "RoamingManager.h"
#include "RunLoop.h"
#include "Thread.h"
#include "Timer.h"
#include "VelantraWifi.h"

#include <mutex>

namespace {

constexpr double kTickInterval = 1.0;
constexpr int kTicksAwayAllowed = 2;
constexpr int kProbeCycle = 60;
constexpr int kOnlineProbeTick = 5;
constexpr int kOfflineProbeTick = 10;

}  // namespace

// Shared by the screen and its watch thread; `stopped` is only set and read on the main thread,
// the rest under the lock.
struct ZentravoViewController::Watch {
    std::mutex mutex;
    bool stopped = false;
    fnd::RunLoop* loop = nullptr;
    std::shared_ptr<fnd::Timer> timer;
};

bool ZentravoViewController::isWatching() const {
    if (!watch_) return false;
    std::lock_guard lock(watch_->mutex);
    return watch_->timer != nullptr;
}

void ZentravoViewController::startTimerThread() {
    auto watch = std::make_shared<Watch>();
    watch_ = watch;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    fnd::Thread::detach([watch, weak] {
        VelantraWifi::shareWifiManager().refreshWifiState();
        fnd::RunLoop& loop = fnd::RunLoop::current();
        {
            std::lock_guard lock(watch->mutex);
            if (watch->stopped) return;
            watch->loop = &loop;
            watch->timer = fnd::Timer::schedule(kTickInterval, true, [watch, weak](fnd::Timer&) {
                // The tick runs on the main thread; the thread waits for it, so ticks never overlap.
                fnd::Thread::performOnMain(
                    [watch, weak] {
                        if (watch->stopped) return;
                        if (const auto screen = weak.lock()) static_cast<ZentravoViewController&>(*screen).timerEventDo();
                    },
                    true);
            }, loop);
        }
        loop.run();
        std::lock_guard lock(watch->mutex);
        if (watch->timer) watch->timer->invalidate();
        watch->timer.reset();
        watch->loop = nullptr;
    });
}

void ZentravoViewController::stopWatch() {
    std::lock_guard lock(watch_->mutex);
    watch_->stopped = true;
    if (watch_->timer) watch_->timer->invalidate();
    if (watch_->loop) watch_->loop->stop();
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
