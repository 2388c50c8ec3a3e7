#pragma once

#include "HttpUtilDelegate.h"
#include "IndexPath.h"

#include <memory>
#include <string>

class ApInfoDownloaderDelegate;
class Capi;
class HttpUtil;

// Fetches two figures of one stored account for one table row: the time left on a time card (the
// operator's balance service, TimeCardBalanceRequest) and the card's expiry date (own-service
// operation "card.life"). Only time-card user names (ProvinceMapper::IsTimeCard) are ever asked;
// any other name sends nothing and hears nothing.
//
// How to use it: make one per row and fetch, set username(), indexPathInTableview() and the
// delegate, call startDownload() or startFetchExpireTime(), and keep the object until the answer
// comes. Each figure arrives once through ApInfoDownloaderDelegate with the row's index path. Failed
// exchanges, refused or unreadable replies, and a "card.life" reply without a positive number
// "expiredate" (milliseconds since 1970; its "result" is not looked at) give no callback at all. A
// new fetch of the same kind replaces the one still running. The destructor cancels both exchanges, so no callback reaches a
// delegate after the downloader is gone. Main thread only.
class ApInfoDownloader : private HttpUtilDelegate {
public:
    static constexpr int kCardLifeTimeout = 30;

    ApInfoDownloader();
    ~ApInfoDownloader() override;
    ApInfoDownloader(const ApInfoDownloader&) = delete;
    ApInfoDownloader& operator=(const ApInfoDownloader&) = delete;

    const std::string& username() const { return username_; }
    void setUsername(const std::string& username) { username_ = username; }
    const ui::IndexPath& indexPathInTableview() const { return indexPathInTableview_; }
    void setIndexPathInTableview(const ui::IndexPath& indexPath) { indexPathInTableview_ = indexPath; }
    ApInfoDownloaderDelegate* delegate() const { return delegate_; }
    // Not owned; may be null.
    void setDelegate(ApInfoDownloaderDelegate* delegate) { delegate_ = delegate; }

    // The time left of username(), when it is a time card.
    void startDownload();
    // Sends the balance request for `account` (no time-card check).
    void fetchTimeCardInfo(const std::string& account);
    // Drops the balance exchange without a callback.
    void cancelDownload();

    // The expiry of username() with `password`, when `account` is a time card.
    void startFetchExpireTime(const std::string& account, const std::string& password);
    // Sends "card.life" {"cn": cardNumber, "pwd": password} (no time-card check).
    void requestCardLife(const std::string& cardNumber, const std::string& password);
    // Drops the expiry exchange without a callback.
    void cancelFetchExpireTime();

private:
    void httputilDidFinishLoading(HttpUtil& util) override;
    void balanceAnswered(HttpUtil& util);
    void cardLifeAnswered(HttpUtil& util);

    std::string username_;
    ui::IndexPath indexPathInTableview_;
    ApInfoDownloaderDelegate* delegate_ = nullptr;
    std::shared_ptr<HttpUtil> httputil_;
    std::shared_ptr<HttpUtil> httputil2_;
    std::unique_ptr<Capi> cardlife_capi_;
};
