// The account list's card figures: one ApInfoDownloader per row asks for the time left and the
// expiry of the row's account; the answers are cached in the list entries and written to the list.

#include "EditAccountViewController.h"

#include "ApInfoDownloader.h"
#include "Clock.h"

namespace {

constexpr const char* kUserName = "CFG_UserName";
constexpr const char* kPassword = "CFG_Password";

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(fnd::Clock::now());
}

}  // namespace

ApInfoDownloader* EditAccountViewController::fetcherForRow(int row) const {
    const auto found = infoDownloadsInProgress_.find(ui::IndexPath::forRow(row, 0));
    return found == infoDownloadsInProgress_.end() ? nullptr : found->second.fetcher.get();
}

EditAccountViewController::RowFetch& EditAccountViewController::fetchFor(ui::IndexPath indexPath) {
    RowFetch& fetch = infoDownloadsInProgress_[indexPath];
    if (!fetch.fetcher) fetch.fetcher = std::make_unique<ApInfoDownloader>();
    const fnd::Value* record = recordAt(indexPath);
    fetch.fetcher->setUsername(record ? (*record)[kUserName].stringValue() : std::string());
    fetch.fetcher->setIndexPathInTableview(indexPath);
    fetch.fetcher->setDelegate(this);
    return fetch;
}

void EditAccountViewController::startFetchTimeLeftforIndexPath(ui::IndexPath indexPath) {
    const fnd::Value* record = recordAt(indexPath);
    if (record == nullptr) return;
    RowFetch& fetch = fetchFor(indexPath);
    fetch.timeLeftFor = (*record)[kUserName].stringValue();
    fetch.fetcher->startDownload();
}

void EditAccountViewController::startFetchExpireTimeforIndexPath(ui::IndexPath indexPath) {
    const fnd::Value* record = recordAt(indexPath);
    if (record == nullptr) return;
    RowFetch& fetch = fetchFor(indexPath);
    fetch.expiryFor = (*record)[kUserName].stringValue();
    fetch.fetcher->startFetchExpireTime((*record)[kUserName].stringValue(), (*record)[kPassword].stringValue());
}

void EditAccountViewController::stopFetchers() {
    for (auto& [indexPath, fetch] : infoDownloadsInProgress_) {
        fetch.fetcher->setDelegate(nullptr);
        fetch.fetcher->cancelDownload();
        fetch.fetcher->cancelFetchExpireTime();
    }
}

fnd::Value* EditAccountViewController::recordForFigure(const ui::IndexPath& indexPath,
                                                       std::optional<std::string> RowFetch::*askedFor) {
    const auto found = infoDownloadsInProgress_.find(indexPath);
    if (found == infoDownloadsInProgress_.end()) return nullptr;
    fnd::Value* record = recordAt(indexPath);
    if (record == nullptr) return nullptr;
    // Rows move after a deletion or an edit: the figure belongs only to the account it was asked for.
    const std::optional<std::string>& asked = found->second.*askedFor;
    if (!asked || *asked != (*record)[kUserName].stringValue()) return nullptr;
    return record;
}

void EditAccountViewController::appApInfomationDidLoadWithLefttime(const ui::IndexPath& indexPath, int seconds) {
    fnd::Value* record = recordForFigure(indexPath, &RowFetch::timeLeftFor);
    if (record == nullptr) return;
    record->set("CFG_LEFTTIME", static_cast<std::int64_t>(seconds));
    record->set("CFG_lefttime_date", nowSeconds());
    figureStored(indexPath);
}

void EditAccountViewController::appApInfomationDidLoadWithExpiretime(const ui::IndexPath& indexPath, long seconds) {
    fnd::Value* record = recordForFigure(indexPath, &RowFetch::expiryFor);
    if (record == nullptr) return;
    record->set("CFG_EXPIRETIME", static_cast<std::int64_t>(seconds));
    record->set("CFG_expiretime_date", nowSeconds());
    figureStored(indexPath);
}

void EditAccountViewController::figureStored(const ui::IndexPath& indexPath) {
    writeList();
    table_->reloadRowsAtIndexPaths({indexPath}, ui::TableView::RowAnimation::None);
}
