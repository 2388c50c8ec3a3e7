#pragma once

#include "HttpUtilDelegate.h"
#include "Value.h"

#include <memory>
#include <optional>
#include <string>

class Capi;
class HttpUtil;

// Fetches the service's notices ("message.push") and keeps them in Documents: "notice.plist" holds
// the notice records (dictionaries with "id", "title", "content", optional "url" and "isread"),
// highest id first; "deletenoticesid.plist" the ids of notices the user deleted. Each notice
// stored for the first time is announced with "changeNoticesImage". A file that cannot be read
// (fnd::StoreFile) reads as missing and is set aside with a log line, so that the next write, which
// starts the list anew, does not replace it, and the person is told where it went
// (UnreadableFileAlert). Main thread only.
class NoticeManager : private HttpUtilDelegate {
public:
    static constexpr const char* kOperation = "message.push";
    static constexpr const char* kNewNoticeNotification = "changeNoticesImage";
    static constexpr int kSuccessResult = 160;

    NoticeManager();
    ~NoticeManager() override;
    NoticeManager(const NoticeManager&) = delete;
    NoticeManager& operator=(const NoticeManager&) = delete;

    static std::string GetNoticeFileName();
    // The stored notices; nothing when the file is missing or cannot be read as an array.
    static std::optional<fnd::Value::Array> GetNoticeConfig();
    static std::string deleteNoticesFile();
    // The deleted ids; nothing when the file is missing or cannot be read as an array.
    static std::optional<fnd::Value::Array> getDeleteNoticesidArray();

    // Starts one fetch (replacing a running one) and returns at once; a good reply is stored.
    void requestNotices();
    // Whether the notice `id` is stored or was deleted, read from both files (ids compared as
    // text, a number as its decimal digits); false whenever "notice.plist" holds no list.
    bool isNoticeSaved(const std::string& id) const;
    // Appends the notices not yet saved (posting "changeNoticesImage" for each), sorts the list by
    // id, highest first, and writes it. A notice is stored as a property list holds it: its "id"
    // as text and without the nulls of the reply; one without a text or whole-number id is left
    // out. Both files are read once per call.
    void saveNoticeDic(const fnd::Value::Array& notices);

private:
    void httputilDidFinishLoading(HttpUtil& util) override;
    void httputilDidfailed(HttpUtil& util) override;

    std::shared_ptr<HttpUtil> httputil_;
    std::unique_ptr<Capi> capi_;
};
