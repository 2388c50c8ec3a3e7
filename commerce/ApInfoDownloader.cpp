#include "ApInfoDownloader.h"

#include "ApInfoDownloaderDelegate.h"
#include "Capi.h"
#include "HttpUtil.h"
#include "IdentifierAddition.h"
#include "ProvinceMapper.h"
#include "TimeCardBalanceRequest.h"

namespace {

constexpr const char* kBalanceAction = "card_lefttime";
constexpr const char* kCardLifeAction = "cardlife";

}  // namespace

ApInfoDownloader::ApInfoDownloader() : httputil_(HttpUtil::create()), httputil2_(HttpUtil::create()) {}

ApInfoDownloader::~ApInfoDownloader() {
    delegate_ = nullptr;
    cancelDownload();
    cancelFetchExpireTime();
}

void ApInfoDownloader::startDownload() {
    if (ProvinceMapper::IsTimeCard(username_)) fetchTimeCardInfo(username_);
}

void ApInfoDownloader::fetchTimeCardInfo(const std::string& account) {
    httputil_->setAction(kBalanceAction);
    httputil_->DoHttpRequest(TimeCardBalanceRequest::make(account), this);
}

void ApInfoDownloader::cancelDownload() {
    httputil_->setDelegate(nullptr);
    httputil_->cancel();
}

void ApInfoDownloader::startFetchExpireTime(const std::string& account, const std::string& password) {
    if (ProvinceMapper::IsTimeCard(account)) requestCardLife(username_, password);
}

void ApInfoDownloader::requestCardLife(const std::string& cardNumber, const std::string& password) {
    if (!cardlife_capi_) {
        cardlife_capi_ = std::make_unique<Capi>();
        cardlife_capi_->setEi(IdentifierAddition::uniqueDeviceIdentifier().value_or(""));
    }
    std::optional<fnd::URLRequest> request =
        cardlife_capi_->serviceRequest("card.life", fnd::Value::dictionary({{"cn", cardNumber}, {"pwd", password}}));
    if (!request) return;
    request->setTimeoutInterval(kCardLifeTimeout);
    httputil2_->setAction(kCardLifeAction);
    httputil2_->setTimeout(kCardLifeTimeout);
    httputil2_->DoHttpRequest(*request, this);
}

void ApInfoDownloader::cancelFetchExpireTime() {
    httputil2_->setDelegate(nullptr);
    httputil2_->cancel();
}

void ApInfoDownloader::httputilDidFinishLoading(HttpUtil& util) {
    if (util.action() == kCardLifeAction)
        cardLifeAnswered(util);
    else
        balanceAnswered(util);
}

void ApInfoDownloader::balanceAnswered(HttpUtil& util) {
    if (util.statusCode() != 200) return;
    const std::optional<std::int32_t> seconds = TimeCardBalanceRequest::secondsInReply(util.data());
    if (seconds && delegate_) delegate_->appApInfomationDidLoadWithLefttime(indexPathInTableview_, *seconds);
}

void ApInfoDownloader::cardLifeAnswered(HttpUtil& util) {
    const ServiceReply reply = cardlife_capi_->checkReply(util);
    if (!reply) return;
    // A reply without a date (an unknown card, say) tells nothing about the expiry.
    const fnd::Value& expiredate = reply.object().get("expiredate");
    if (!expiredate.isInteger() && !expiredate.isReal()) return;
    const long expiry = static_cast<long>(expiredate.integerValue() / 1000);
    if (expiry <= 0) return;
    if (delegate_) delegate_->appApInfomationDidLoadWithExpiretime(indexPathInTableview_, expiry);
}
