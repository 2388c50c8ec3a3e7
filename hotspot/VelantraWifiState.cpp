// What the hotspot login keeps beyond the life of the process: the state file, the login defaults,
// the keychain items of the last logoff address and password, the trust list; and the reminder and
// advertising kits that follow a login.

#include "VelantraWifi.h"

#include "AdSession.h"
#include "Application.h"
#include "Clock.h"
#include "KeyedArchive.h"
#include "Keychain.h"
#include "Log.h"
#include "OfferWall.h"
#include "PropertyList.h"
#include "ProvinceMapper.h"
#include "StoreFile.h"
#include "UnreadableFileAlert.h"
#include "UserDefaults.h"

#include <utility>

namespace {

constexpr const char* kLogoffKeychainService = "com.tivoro.url";
constexpr const char* kLogoffKeychainKey = "com.tivoro.skarventwifi.defaultloginurl";
constexpr const char* kPasswordKeychainService = "com.tivoro.skarventwifi.lastPassword";
constexpr const char* kPasswordKeychainAccount = "lastPassword";
constexpr const char* kReminderText = "SkarventWiFi客户端提醒您，您距上次成功登录已有30分钟";
// The phone platform's name of the default notification sound.
constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

sec::KeychainItem logoffItem() {
    sec::KeychainItem item;
    item.service = kLogoffKeychainService;
    item.account = kLogoffKeychainService;
    return item;
}

sec::KeychainItem passwordItem() {
    sec::KeychainItem item;
    item.service = kPasswordKeychainService;
    item.account = kPasswordKeychainAccount;
    return item;
}

std::optional<std::string> keychainLoad(const sec::KeychainItem& item) {
    const auto copied = sec::Keychain().copy(item);
    if (copied.status != sec::KeychainStatus::success) {
        if (copied.status != sec::KeychainStatus::itemNotFound)
            fnd::Log::warning("hotspot: keychain item " + item.service + " not read: " +
                              sec::Keychain::describe(copied.status));
        return std::nullopt;
    }
    return std::string(copied.data.begin(), copied.data.end());
}

}  // namespace

std::optional<fnd::Value> VelantraWifi::readStateFile() {
    fnd::StoreFile::Contents stored =
        fnd::StoreFile::read(stateFile_, fnd::StoreFile::Form::PropertyList, fnd::Value::Type::Dictionary, "hotspot state");
    // The login it held may still be open at the gateway: the person hears where the file went.
    if (stored.aside) UnreadableFileAlert::show(stateFile_, *stored.aside);
    stateUnread_ = stored.kept;
    return std::move(stored.root);
}

void VelantraWifi::loadState() {
    const std::optional<fnd::Value> stored = readStateFile();
    if (!stored) return;
    const fnd::Value& state = *stored;
    const fnd::Value& name = state.get("UserName");
    username_ = name.isString() ? std::optional<std::string>(name.string()) : std::nullopt;
    if (const fnd::Value& url = state.get("OffURL"); url.isString()) logoffUrl_ = url.string();
    if (isApConnected() && state.contains("LastDate")) {
        loginTime_ = static_cast<std::int32_t>(state.get("LastDate").integerValue());
        inByteBase_ = static_cast<std::uint32_t>(state.get("InBytes").integerValue());
        outByteBase_ = static_cast<std::uint32_t>(state.get("OutBytes").integerValue());
    }
}

bool VelantraWifi::readStateAgain() {
    const std::optional<fnd::Value> stored = readStateFile();
    if (stateUnread_) return false;
    // What this run does not know of the login comes from there: the login up may be the one the
    // file keeps, and logged off, its user name and logoff address are what the next start
    // restores, on the hotspot or not. A logoff of this run ended that login: then they stay
    // forgotten.
    if (stored && (connected() || !loggedOffHere_)) {
        const fnd::Value& state = *stored;
        if (const fnd::Value& name = state.get("UserName"); !username_ && name.isString()) username_ = name.string();
        if (const fnd::Value& url = state.get("OffURL"); !logoffUrl_ && url.isString()) logoffUrl_ = url.string();
    }
    return true;
}

bool VelantraWifi::saveState() {
    // Before initWithFile nothing was restored, so there is nothing to save: writing now would
    // put empty values over the stored login and time-card base.
    if (stateFile_.empty()) return true;
    // A state file that could not be read is read again before it is written over.
    const bool readable = !stateUnread_ || readStateAgain();
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    fnd::Value state = fnd::Value::dictionary();
    if (logoffUrl_) state.set("OffURL", *logoffUrl_);
    if (username_) state.set("UserName", *username_);
    if (connected()) {
        state.set("LastDate", loginTime_);
        state.set("InBytes", inByteBase_);
        state.set("OutBytes", outByteBase_);
        defaults.setObject("lastFlux", byteToString(static_cast<int>(bytesSinceLogin())));
        defaults.setObject("lastDuration", std::to_string(connectTime()));
    }
    // A state the file already holds is not written again (a logoff saves twice, a restart once
    // more): every write is a durable one.
    std::string error = "it could not be read, and is not written over until it is";
    const bool written = readable && fnd::PropertyList::writeFileUnlessHeld(stateFile_, state, &error);
    if (!written) {
        fnd::Log::warning("hotspot: state file not written: " + error);
        fnd::StoreFile::noteFailedWrite(stateFile_);
    }
    defaults.setObject("timeBase", std::to_string(timecardBase_));
    if (const auto province = provinceText()) defaults.setObject("locationProvince", *province);
    defaults.synchronize();
    return written;
}

std::optional<std::string> VelantraWifi::getLoginAccountString() const {
    if (username_) return username_;
    return fnd::UserDefaults::standardUserDefaults().stringForKey("lastAccount");
}

std::optional<std::string> VelantraWifi::getLoginPasswordString() const {
    if (password_) return password_;
    return lastPassword();
}

std::optional<std::string> VelantraWifi::getUsernameWithDomain(const std::string& userName) const {
    if (userName.empty()) return std::nullopt;
    const ProvinceMapper& mapper = ProvinceMapper::sharedManager();
    const auto mapped = mapper.MapProvice(userName);
    if (!mapped) return userName;
    std::string realm = mapped->get("domain").stringValue();
    const std::string sid = mapped->get("sid").stringValue();
    if (realm.empty()) realm = mapper.GetDomainWithSidPHS(sid).value_or("");
    if (realm.empty()) realm = sid;
    return userName + "@" + realm;
}

bool VelantraWifi::keepLoginItems(const std::optional<std::string>& password,
                                  const std::optional<std::string>& logoffUrl) {
    std::vector<sec::KeychainEntry> entries;
    if (password) entries.push_back({passwordItem(), sec::Bytes(password->begin(), password->end())});
    if (logoffUrl) {
        if (keychainLogoffAddress() != logoffUrl) {
            const auto archive =
                fnd::KeyedArchive::archivedData(fnd::Value::dictionary({{kLogoffKeychainKey, *logoffUrl}}));
            if (archive) entries.push_back({logoffItem(), sec::Bytes(archive->begin(), archive->end())});
        }
    }
    if (entries.empty()) return true;
    const sec::KeychainStatus status = sec::Keychain().save(entries);
    if (status == sec::KeychainStatus::success) return true;
    fnd::Log::warning("hotspot: keychain items of the login not saved: " + sec::Keychain::describe(status));
    return false;
}

std::optional<std::string> VelantraWifi::keychainLogoffAddress() {
    const auto data = keychainLoad(logoffItem());
    if (!data) return std::nullopt;
    const auto dictionary = fnd::KeyedArchive::unarchiveObject(*data);
    if (!dictionary) return std::nullopt;
    return dictionary->get(kLogoffKeychainKey).asString();
}

std::optional<std::string> VelantraWifi::lastPassword() {
    return keychainLoad(passwordItem());
}

void VelantraWifi::removeLastPassword() {
    const auto status = sec::Keychain().deleteItem(passwordItem());
    if (status != sec::KeychainStatus::success && status != sec::KeychainStatus::itemNotFound)
        fnd::Log::warning("hotspot: last password not removed: " + sec::Keychain::describe(status));
}

void VelantraWifi::localAlertnotificationAfterSeconds() {
    ui::LocalNotification reminder;
    reminder.setFireDate(fnd::Clock::now() + kReminderDelay);
    reminder.setApplicationIconBadgeNumber(1);
    reminder.setSoundName(kDefaultSoundName);
    reminder.setAlertBody(kReminderText);
    reminder.setAlertAction("打开");
    ui::Application::sharedApplication().scheduleLocalNotification(reminder);
}

void VelantraWifi::startAdvertisingKits() {
    kits::OfferWall::launch(setting("offerWallAppId"), setting("offerWallAppSecret"));
    kits::AdSession::startSession(setting("adPublisherKey"));
}
