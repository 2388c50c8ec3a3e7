#include "NoticeManager.h"

#include "Capi.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "StoreFile.h"
#include "UnreadableFileAlert.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

// The list a notices file holds; nothing when it is missing or cannot be read (then set aside: the
// list starts anew, and the service sends its notices again; the person hears where the file went,
// as for the other stores, since what they read or deleted is in it).
std::optional<fnd::Value::Array> readArray(const std::string& path) {
    fnd::StoreFile::Contents stored =
        fnd::StoreFile::read(path, fnd::StoreFile::Form::PropertyList, fnd::Value::Type::Array, "notices");
    if (stored.aside) UnreadableFileAlert::show(path, *stored.aside);
    if (!stored.root) return std::nullopt;
    return std::move(stored.root->mutableArray());
}

// A notice id as text: a text as it is, a whole number in decimal; nothing for anything else.
std::optional<std::string> idText(const fnd::Value& id) {
    if (id.isString()) return id.string();
    if (id.isInteger()) return std::to_string(*id.asInteger());
    if (id.isReal() && std::isfinite(*id.asReal()) && std::trunc(*id.asReal()) == *id.asReal())
        return std::to_string(id.integerValue());
    return std::nullopt;
}

// `value` without the nulls it holds at any depth (a property list has no null).
fnd::Value withoutNulls(const fnd::Value& value) {
    if (value.isDictionary()) {
        fnd::Value kept = fnd::Value::dictionary();
        for (const auto& [key, item] : value.dictionaryItems()) {
            if (!item.isNull()) kept.set(key, withoutNulls(item));
        }
        return kept;
    }
    if (value.isArray()) {
        fnd::Value kept = fnd::Value::array();
        for (const fnd::Value& item : value.arrayItems()) {
            if (!item.isNull()) kept.append(withoutNulls(item));
        }
        return kept;
    }
    return value;
}

// A served notice as it is compared and stored: its "id" as text and no nulls. Nothing for a
// notice without a usable id, which could never be told apart or stay deleted.
std::optional<fnd::Value> normalisedNotice(const fnd::Value& notice) {
    if (!notice.isDictionary()) return std::nullopt;
    const std::optional<std::string> id = idText(notice.get("id"));
    if (!id) return std::nullopt;
    fnd::Value normal = withoutNulls(notice);
    normal.set("id", *id);
    return normal;
}

// The ids known before a reply: those of the stored notices and, while there is a stored list,
// the deleted ones; compared as text.
std::unordered_set<std::string> knownIds(const std::optional<fnd::Value::Array>& stored,
                                         const std::optional<fnd::Value::Array>& deleted) {
    std::unordered_set<std::string> ids;
    if (!stored) return ids;
    for (const fnd::Value& notice : *stored) {
        if (auto id = idText(notice.get("id"))) ids.insert(std::move(*id));
    }
    for (const fnd::Value& id : deleted.value_or(fnd::Value::Array{})) {
        if (auto text = idText(id)) ids.insert(std::move(*text));
    }
    return ids;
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
    return knownIds(GetNoticeConfig(), getDeleteNoticesidArray()).contains(id);
}

void NoticeManager::saveNoticeDic(const fnd::Value::Array& notices) {
    std::optional<fnd::Value::Array> storedList = GetNoticeConfig();
    // Both files are read once for the whole reply; a notice appended in this pass is not among
    // them, so two new notices with one id are both appended.
    const std::unordered_set<std::string> known = knownIds(storedList, getDeleteNoticesidArray());
    fnd::Value::Array stored = std::move(storedList).value_or(fnd::Value::Array{});
    for (const fnd::Value& notice : notices) {
        std::optional<fnd::Value> normal = normalisedNotice(notice);
        if (!normal) {
            fnd::Log::warning("notices: a notice without a usable id was left out");
            continue;
        }
        if (known.contains(normal->get("id").string())) continue;
        stored.push_back(std::move(*normal));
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
