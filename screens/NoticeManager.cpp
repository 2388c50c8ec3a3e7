#include "NoticeManager.h"

#include "Capi.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"

#include <algorithm>

namespace {

std::optional<fnd::Value::Array> readArray(const std::string& path) {
    const auto value = fnd::PropertyList::readFile(path);
    if (!value || !value->isArray()) return std::nullopt;
    return value->arrayItems();
}

}  // namespace

NoticeManager::NoticeManager() = default;

NoticeManager::~NoticeManager() {
    if (httputil_) httputil_->cancel();
}

std::string NoticeManager::GetNoticeFileName() {
    return fnd::Paths::documentPath("notice.plist");
}

std::optional<fnd::Value::Array> NoticeManager::GetNoticeConfig() {
    return readArray(GetNoticeFileName());
}

std::string NoticeManager::deleteNoticesFile() {
    return fnd::Paths::documentPath("deletenoticesid.plist");
}

std::optional<fnd::Value::Array> NoticeManager::getDeleteNoticesidArray() {
    return readArray(deleteNoticesFile());
}

void NoticeManager::requestNotices() {
    if (!httputil_) httputil_ = HttpUtil::create();
    if (!capi_) {
        capi_ = std::make_unique<Capi>();
        capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(""));
    }
    const auto request = capi_->serviceRequest(kOperation, fnd::Value::dictionary());
    if (!request) {
        fnd::Log::warning("notices: the request envelope could not be made");
        return;
    }
    httputil_->setAction(kOperation);
    httputil_->DoHttpRequest(*request, this);
}

bool NoticeManager::isNoticeSaved(const std::string& id) const {
    const auto stored = GetNoticeConfig();
    if (!stored) return false;
    if (const auto deleted = getDeleteNoticesidArray()) {
        for (const fnd::Value& entry : *deleted) {
            if (entry.isString() && entry.string() == id) return true;
        }
    }
    return std::any_of(stored->begin(), stored->end(), [&](const fnd::Value& notice) {
        const fnd::Value& storedId = notice.get("id");
        return storedId.isString() && storedId.string() == id;
    });
}

void NoticeManager::saveNoticeDic(const fnd::Value::Array& notices) {
    fnd::Value::Array stored = GetNoticeConfig().value_or(fnd::Value::Array{});
    for (const fnd::Value& notice : notices) {
        if (isNoticeSaved(notice.get("id").stringValue())) continue;
        stored.push_back(notice);
        fnd::NotificationCenter::defaultCenter().post(kNewNoticeNotification);
    }
    std::stable_sort(stored.begin(), stored.end(), [](const fnd::Value& a, const fnd::Value& b) {
        return a.get("id").integerValue() > b.get("id").integerValue();
    });
    std::string error;
    if (!fnd::PropertyList::writeFile(GetNoticeFileName(), fnd::Value(std::move(stored)), &error))
        fnd::Log::warning("notices: notice.plist not written: " + error);
}

void NoticeManager::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() != kOperation || !capi_) return;
    const auto reply = capi_->replyOf(util);
    if (!reply) return;
    const fnd::Value& notices = reply->get("notices");
    if (reply->get("result").integerValue() == kSuccessResult && notices.isArray() && !notices.empty())
        saveNoticeDic(notices.arrayItems());
}

void NoticeManager::httputilDidfailed(HttpUtil& util) {
    (void)util;
}
