#include "BRQSessionManager.h"

#include "BRQLog.h"
#include "BRQSession.h"
#include "BriscaResultCode.h"
#include "Bundle.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "Value.h"

namespace {

constexpr std::size_t kSessionElements = 6;

}  // namespace

int BRQSessionManager::getSessionFilePath(std::string* path) {
    if (path == nullptr) return BriscaResultCode::InvalidParameters;
    const std::string support = fnd::Paths::applicationSupport();
    if (support.empty()) {
        BRQ_LOG_ERROR("Can't find application support folder to save session file");
        return BriscaResultCode::GeneralFailure;
    }
    const std::string bundleName = fnd::Bundle::main().infoString("CFBundleName");
    const std::string folder = bundleName.empty() ? support : support + "/" + bundleName;
    std::string error;
    if (!fnd::FileManager::createDirectories(folder, &error)) {
        BRQ_LOG_ERROR("Failed to create application support folder at path:%s, error is:%s", folder.c_str(), error.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    *path = folder + "/" + kSessionFileName;
    return BriscaResultCode::Success;
}

int BRQSessionManager::saveSession(const BRQSession* session) {
    if (session == nullptr) {
        BRQ_LOG_DEBUG("Call save session with a null parameter");
        return BriscaResultCode::InvalidParameters;
    }
    const fnd::Value record = fnd::Value::array({
        session->ssid(),
        session->logoffUrl(),
        session->userAgent(),
        fnd::Value::date(session->connectedTime()),
        session->userName(),
        std::string(),  // the password's place
    });
    std::string path;
    if (const int result = getSessionFilePath(&path); result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    std::string error;
    if (!fnd::PropertyList::writeFile(path, record, &error)) {
        BRQ_LOG_DEBUG("Failed to save session with error: %s", error.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    return BriscaResultCode::Success;
}

int BRQSessionManager::getSession(BRQSession* session) {
    if (session == nullptr) return BriscaResultCode::InvalidParameters;
    std::string path;
    if (const int result = getSessionFilePath(&path); result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    BRQ_LOG_DEBUG("Get session at path:%s", path.c_str());
    if (!fnd::FileManager::exists(path)) return BriscaResultCode::NoSavedSession;
    std::string error;
    const std::optional<fnd::Value> record = fnd::PropertyList::readFile(path, &error);
    if (!record || !record->isArray()) {
        BRQ_LOG_DEBUG("Failed to read session file with error:%s", error.c_str());
        return BriscaResultCode::NoSavedSession;
    }
    if (record->size() != kSessionElements) {
        BRQ_LOG_DEBUG("Can not read record from session file");
        return BriscaResultCode::NoSavedSession;
    }
    session->setSsid(record->at(0).stringValue());
    session->setLogoffUrl(record->at(1).stringValue());
    session->setUserAgent(record->at(2).stringValue());
    session->setConnectedTime(record->at(3).asDate().value_or(0));
    session->setUserName(record->at(4).stringValue());
    session->setPassword(record->at(5).stringValue());
    return BriscaResultCode::Success;
}

int BRQSessionManager::clearSession() {
    std::string path;
    if (const int result = getSessionFilePath(&path); result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    if (!fnd::FileManager::exists(path)) return BriscaResultCode::Success;
    BRQ_LOG_DEBUG("session found, try to clear ...");
    std::string error;
    if (!fnd::FileManager::remove(path, &error)) {
        BRQ_LOG_DEBUG("failed to clear session file with error:%s", error.c_str());
        return BriscaResultCode::GeneralFailure;
    }
    BRQ_LOG_DEBUG("clear session complete");
    return BriscaResultCode::Success;
}
