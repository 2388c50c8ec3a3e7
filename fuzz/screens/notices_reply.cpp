// The notices' reader of the own service's reply ("message.push": the result and the notice
// records, stored in "notice.plist"), reached through NoticeManager's request over HTTP to a
// loopback server that answers with the input sealed as the service seals it. The stored notices
// are read back as the notice screen reads them, then removed.
#include "ReplyRoad.h"

#include "NoticeManager.h"

#include "FileManager.h"

#include <cstddef>
#include <cstdint>

using fuzz_support::ReplyRoad;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplyRoad& road = ReplyRoad::shared();
    {
        NoticeManager notices;
        road.take(data, size, {[&] { notices.requestNotices(); }});
        if (const auto stored = NoticeManager::GetNoticeConfig()) {
            for (const fnd::Value& notice : *stored) (void)notices.isNoticeSaved(notice.get("id").stringValue());
        }
    }
    if (fnd::FileManager::exists(NoticeManager::GetNoticeFileName())) fnd::FileManager::remove(NoticeManager::GetNoticeFileName());
    return 0;
}
