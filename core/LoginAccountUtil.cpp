#include "LoginAccountUtil.h"

#include "InstanceObject.h"
#include "StoredArchive.h"

#include "FileManager.h"
#include "Paths.h"

#include <mutex>

namespace {

std::mutex cacheMutex;
std::optional<fnd::Value> cachedLogin;

std::optional<fnd::Value> readLogin(const std::string& path) {
    return StoredArchive::read(path, fnd::Value::Type::Dictionary, "points login");
}

}  // namespace

std::string LoginAccountUtil::GetLoginFileName() { return fnd::Paths::documentPath("loginaccount.data"); }

std::optional<fnd::Value> LoginAccountUtil::GetLoginConfig() {
    std::lock_guard lock(cacheMutex);
    const std::string path = GetLoginFileName();
    if (!fnd::FileManager::exists(path)) return std::nullopt;
    if (!cachedLogin) cachedLogin = readLogin(path);
    return cachedLogin;
}

void LoginAccountUtil::updateLoginConfigDic() {
    std::lock_guard lock(cacheMutex);
    const std::string path = GetLoginFileName();
    if (!fnd::FileManager::exists(path)) return;
    cachedLogin = readLogin(path);
    InstanceObject::setBindPhoneString(cachedLogin ? (*cachedLogin)["bindphone"].asString() : std::nullopt);
}

bool LoginAccountUtil::saveBindPhone(const std::string& phone) {
    fnd::Value record = GetLoginConfig().value_or(fnd::Value::dictionary());
    record.set("bindphone", phone);
    if (!StoredArchive::write(record, GetLoginFileName(), "points login")) return false;
    updateLoginConfigDic();
    return true;
}

bool LoginAccountUtil::adoptBindPhone(const std::string& phone) {
    if (InstanceObject::bindPhoneString()) return true;
    return saveBindPhone(phone);
}

void LoginAccountUtil::resetCache() {
    std::lock_guard lock(cacheMutex);
    cachedLogin.reset();
}
