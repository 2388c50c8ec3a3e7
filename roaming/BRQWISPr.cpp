#include "BRQWISPr.h"

#include "BRQCommentRemover.h"
#include "BRQConfigDbManager.h"
#include "BRQLog.h"
#include "BRQLoginCollectedInfo.h"
#include "BRQLoginTemplate.h"
#include "BRQPageResult.h"
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQPhoneBookDbRecord.h"
#include "BRQSession.h"
#include "BRQSessionManager.h"
#include "BRQUrlText.h"
#include "BRQVisitPage.h"
#include "BRQVisitPageEx.h"
#include "BRQWISPrAbortResponse.h"
#include "BRQWISPrActivateResponse.h"
#include "BRQWISPrLoginRequest.h"
#include "BRQWISPrLoginResponse.h"
#include "BRQWISPrLogoffResponse.h"
#include "BRQXmlCodec.h"
#include "BriscaResultCode.h"
#include "Clock.h"
#include "Log.h"
#include "Regex.h"
#include "Settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// WISPr message types.
constexpr int kInitialRedirect = 100;
constexpr int kProxyNotification = 110;
constexpr int kAuthenticationNotification = 120;
constexpr int kLogoffNotification = 130;
constexpr int kAuthenticationPollReply = 140;
constexpr int kAbortLoginReply = 150;

// WISPr response codes.
constexpr int kLoginSucceeded = 50;
constexpr int kLoginFailed = 100;
constexpr int kAuthenticationServerError = 102;
constexpr int kLogoffSucceeded = 150;
constexpr int kLoginAborted = 151;
constexpr int kAuthenticationPending = 201;
constexpr int kGatewayInternalError = 255;

// Poll delays outside 1 to 19 seconds are not waited for.
constexpr int kShortestPollDelay = 1;
constexpr int kLongestPollDelay = 19;

// The network-code page of the outside mobile operator (its host is a deployment setting) and the
// subscriber number and network code it shows.
constexpr const char* kNetworkCodePath = "/chk_networkcode?service=iPhoneRoamingWiFi";
constexpr const char* kNetworkCodePattern = "852\\d{8},\\d{4,5}";

std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A search that, like the platform's text search, never finds an empty text.
bool containsText(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return upperCased(a) == upperCased(b);
}

std::string trimmed(const std::string& text, const char* characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::string trimmedOfSpaces(const std::string& text) {
    return trimmed(text, " ");
}

BRQOnlineCheckResult errorResult(const std::string& page) {
    return {BRQOnlineCheckResult::kError, {}, {}, {}, page};
}

bool isError(const BRQOnlineCheckResult& result) {
    return equalsIgnoringCase(result.status, BRQOnlineCheckResult::kError);
}

bool isTransportFailure(int statusCode) {
    return statusCode == -1 || statusCode == BriscaResultCode::ServerUnreachable ||
           statusCode == BriscaResultCode::InvalidUrl || statusCode == BriscaResultCode::RequestTimedOut;
}

// The check page and keyword of the configuration store; when either cannot be read, both come
// from the deployment settings.
std::pair<std::string, std::string> defaultCheckingPage() {
    std::string page;
    std::string keyword;
    const BRQConfigDbManager& config = BRQConfigDbManager::sharedInstance();
    if (config.getValue(&page, "DefaultCheckingPage") == BriscaResultCode::Success &&
        config.getValue(&keyword, "DefaultCheckingPageContent") == BriscaResultCode::Success) {
        return {page, keyword};
    }
    const fnd::Settings& settings = fnd::Settings::shared();
    return {settings.stringOr("roaming.defaultCheckingPage", ""), settings.stringOr("roaming.defaultCheckingPageContent", "")};
}

}  // namespace

struct BRQWISPr::BlockAddresses {
    std::string nextUrl;
    std::string loginUrl;
    std::string abortLoginUrl;
};

BRQWISPr::BRQWISPr(int timeout) : restTimeoutValue_(timeout), logoffTimeoutValue_(timeout) {}

BRQWISPr::~BRQWISPr() = default;

// ---- Online check ----

BRQOnlineCheckResult BRQWISPr::isInternetOnline(const std::string& ssid) {
    if (equalsIgnoringCase(ssid, kAirportSSID)) return checkInternetNRTAirport(ssid);
    const auto [defaultPage, defaultKeyword] = defaultCheckingPage();

    BRQPhoneBookDbRecord record;
    if (BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", ssid) != BriscaResultCode::Success) {
        return checkInternetWithField(defaultPage, defaultKeyword, kCheckUserAgent);
    }
    BRQOnlineCheckResult result = checkInternetWithField(record.checkingPage(), record.checkingPageContent(), record.userAgent());
    if (!isError(result)) return result;

    BRQ_LOG_DEBUG("Get login url error when use pb.CheckingPage");
    const std::vector<std::string>& pages = record.checkingPageArray();
    const std::vector<std::string>& keywords = record.checkingPageContentArray();
    if (!pages.empty()) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            result = checkInternetWithField(pages[i], i < keywords.size() ? keywords[i] : std::string(), record.userAgent());
            if (!isError(result)) return result;
            BRQ_LOG_DEBUG("Get login url error when use pb.option.CheckingPage[%d]", static_cast<int>(i));
        }
        return result;
    }
    BRQPhoneBookDbConfigRecord config;
    if (BRQPhoneBookDbManager::sharedInstance().getConfigRecord(&config) != BriscaResultCode::Success) return result;
    result = checkInternetWithField(config.defaultCheckingPage(), config.defaultCheckingPageContent(), kCheckUserAgent);
    if (isError(result)) BRQ_LOG_DEBUG("Get login url error when use pb.config.DefaultCheckingPage");
    return result;
}

BRQOnlineCheckResult BRQWISPr::checkInternetWithField(const std::string& page, const std::string& keyword,
                                                      const std::string& userAgent) {
    BRQVisitPage visit(userAgent);
    visit.setTimeoutInterval(kCheckTimeout);
    visit.getPage(page, "GET");
    BRQPageResult answer(visit.responseData());
    answer.setStatusCode(visit.statusCode());
    answer.setLocation(visit.redirectLocation());
    if (answer.responseData().empty() && answer.location().empty()) {
        BRQ_LOG_DEBUG("Can't find, response data is null");
        return errorResult(page);
    }
    std::string status;
    if (containsText(upperCased(answer.responseData()), keyword)) {
        BRQ_LOG_DEBUG("Key words found");
        status = BRQOnlineCheckResult::kOnline;
    } else {
        BRQ_LOG_DEBUG("Can't find key words in response data");
        status = BRQOnlineCheckResult::kOffline;
    }
    return {status, answer.getXmlFormatData(), answer.responseData(), answer.location(), page};
}

BRQOnlineCheckResult BRQWISPr::checkInternetNRTAirport(const std::string& ssid) {
    auto [page, keyword] = defaultCheckingPage();
    std::string userAgent = kCheckUserAgent;
    BRQPhoneBookDbRecord record;
    if (BRQPhoneBookDbManager::sharedInstance().getRecord(&record, "SSID", ssid) == BriscaResultCode::Success) {
        page = record.checkingPage();
        keyword = record.checkingPageContent();
        userAgent = record.userAgent();
    }
    BRQ_LOG_DEBUG("check page %s, key words %s", page.c_str(), keyword.c_str());

    const double start = fnd::Clock::now();
    std::string address = page;
    std::string status = BRQOnlineCheckResult::kOffline;
    for (int fetches = 0; fetches <= kMaximumRedirects; ++fetches) {
        if (address.empty()) break;
        const double remaining = kCheckTimeout - (fnd::Clock::now() - start);
        if (remaining <= 0) break;
        BRQVisitPage visit(userAgent);
        visit.setTimeoutInterval(static_cast<int>(remaining));
        visit.getPage(address, "GET");
        const std::string& text = visit.responseData();
        if (text.empty() && isTransportFailure(visit.statusCode())) {
            BRQ_LOG_DEBUG("Error happen when get response, offline");
            break;
        }
        if (!text.empty() && containsText(upperCased(text), upperCased("WISPAccessGatewayParam"))) {
            BRQ_LOG_DEBUG("Find WISPr in response body, offline");
            break;
        }
        if (visit.redirectLocation().empty()) {
            status = BRQOnlineCheckResult::kOnline;
            break;
        }
        address = BRQUrlText::absolute(visit.redirectLocation(), address);
    }
    return {status, {}, {}, {}, page};
}

// ---- Login ----

int BRQWISPr::loginNetwork(const std::string& ssid, const std::string& userName, const std::string& password,
                           BRQLoginCollectedInfo* collectedInfo) {
    if (ssid.empty() || userName.empty() || password.empty() || collectedInfo == nullptr) {
        BRQ_LOG_DEBUG("login parameters error");
        return BriscaResultCode::InvalidParameters;
    }
    const BRQOnlineCheckResult check = isInternetOnline(ssid);
    if (equalsIgnoringCase(check.status, BRQOnlineCheckResult::kOnline)) {
        fnd::Log::info("Internet is online");
        return BriscaResultCode::InternetReachable;
    }

    auto record = std::make_unique<BRQPhoneBookDbRecord>();
    if (const int result = BRQPhoneBookDbManager::sharedInstance().getRecord(record.get(), "SSID", ssid);
        result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    mCustomerInfo_ = std::move(record);

    std::unique_ptr<BRQWISPrActivateResponse> activation;
    if (equalsIgnoringCase(ssid, kAirportSSID)) {
        if (const int result = getActivateResponse(&activation, mCustomerInfo_.get(), collectedInfo);
            result != BriscaResultCode::Success) {
            BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
            return result;
        }
    } else {
        if (check.block.empty() && check.body.empty() && check.location.empty()) {
            BRQ_LOG_DEBUG("failed to get login url");
            return BriscaResultCode::NoLoginUrl;
        }
        BlockAddresses addresses;
        if (!check.block.empty()) addresses = readActivationBlock(check.block, check.page, collectedInfo);
        if (!addresses.loginUrl.empty()) {
            activation = activationRecord(addresses, check.block);
        } else {
            std::string next = addresses.nextUrl;
            if (next.empty()) next = getAbsoluteUrl(diggRedirectUrl(check.body), check.page);
            if (next.empty()) next = getAbsoluteUrl(check.location, check.page);
            if (!next.empty()) {
                doActivateRecursiveToGetResponse(&activation, mCustomerInfo_->userAgent(), next, collectedInfo);
            }
        }
        if (!activation) {
            BRQ_LOG_DEBUG("failed to get login url");
            return BriscaResultCode::NoLoginUrl;
        }
    }

    collectedInfo->setLoginUrl(activation->login_url());
    BRQ_LOG_DEBUG("Activate info:login_url:%s", activation->login_url().c_str());

    BRQWISPrLoginRequest request;
    request.setPassword(password);
    request.setUser_name(userName);
    request.setLoginURL(activation->login_url());
    request.setOriginating_server(check.page);

    // Several partners may share the SSID: the one whose login-address fragment occurs in the
    // gateway's login address takes the login.
    std::vector<BRQPhoneBookDbRecord> partners;
    if (BRQPhoneBookDbManager::sharedInstance().getAllRecords(&partners, "SSID", ssid) == BriscaResultCode::Success) {
        const std::string loginUrl = upperCased(activation->login_url());
        bool matched = false;
        for (BRQPhoneBookDbRecord& partner : partners) {
            std::size_t start = 0;
            const std::string& fragments = partner.loginURLSubstr();
            while (!matched && !fragments.empty() && start <= fragments.size()) {
                const std::size_t end = std::min(fragments.find('|', start), fragments.size());
                matched = containsText(loginUrl, upperCased(fragments.substr(start, end - start)));
                start = end + 1;
            }
            if (matched) {
                mCustomerInfo_ = std::make_unique<BRQPhoneBookDbRecord>(std::move(partner));
                break;
            }
        }
    }

    std::unique_ptr<BRQWISPrLoginResponse> reply;
    if (const int result = getLoginResponse(&reply, &request, mCustomerInfo_.get()); result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }

    switch (reply->response_code()) {
    case kLoginSucceeded: {
        BRQ_LOG_DEBUG("Login ok, try to save session info");
        BRQSession session;
        session.setSsid(ssid);
        session.setLogoffUrl(reply->logoff_url());
        session.setUserAgent(mCustomerInfo_->userAgent());
        session.setConnectedTime(fnd::Clock::now());
        session.setUserName(userName);
        if (BRQSessionManager::saveSession(&session) != BriscaResultCode::Success) {
            BRQ_LOG(BRQLogLevelWarn, "Failed to save session info, this will cause library can not logoff");
        }
        return BriscaResultCode::Success;
    }
    case kLoginFailed:
    case kAuthenticationServerError:
    case kGatewayInternalError:
        return reply->response_code();
    default:
        BRQ_LOG_DEBUG("Response Code Error");
        return BriscaResultCode::InvalidWISPrReply;
    }
}

// ---- Activation ----

BRQWISPr::BlockAddresses BRQWISPr::readActivationBlock(const std::string& block, const std::string& base,
                                                       BRQLoginCollectedInfo* collectedInfo) const {
    BlockAddresses addresses;
    addresses.nextUrl = trimmedOfSpaces(getAbsoluteUrl(getTagValue(block, "NextURL", ""), base));
    addresses.loginUrl = trimmedOfSpaces(getAbsoluteUrl(getTagValue(block, "LoginURL", ""), base));
    addresses.abortLoginUrl = trimmedOfSpaces(getAbsoluteUrl(getTagValue(block, "AbortLoginURL", ""), base));
    collectedInfo->setLocationName(getTagValue(block, "LocationName", ""));
    return addresses;
}

std::unique_ptr<BRQWISPrActivateResponse> BRQWISPr::activationRecord(const BlockAddresses& addresses,
                                                                     const std::string& block) {
    auto record = std::make_unique<BRQWISPrActivateResponse>();
    record->setLogin_url(addresses.loginUrl);
    record->setNext_url(addresses.nextUrl);
    record->setAbort_login_url(addresses.abortLoginUrl);
    record->setMessage_type(getMessageType(getTagValue(block, "MessageType", "")));
    record->setResponse_code(getMessageType(getTagValue(block, "ResponseCode", "")));
    record->setResponse_string(block);
    abortLoginURL_ = addresses.abortLoginUrl.empty() ? std::string(kAbortUnsupported) : addresses.abortLoginUrl;
    return record;
}

int BRQWISPr::getActivateResponse(std::unique_ptr<BRQWISPrActivateResponse>* response,
                                  const BRQPhoneBookDbRecord* record, BRQLoginCollectedInfo* collectedInfo) {
    if (response == nullptr || record == nullptr || collectedInfo == nullptr) return BriscaResultCode::InvalidParameters;
    recursiveTimes_ = 1;
    return doActivateRecursiveToGetResponse(response, record->userAgent(), record->checkingPage(), collectedInfo);
}

int BRQWISPr::doActivateRecursiveToGetResponse(std::unique_ptr<BRQWISPrActivateResponse>* response,
                                               const std::string& userAgent, const std::string& url,
                                               BRQLoginCollectedInfo* collectedInfo) {
    if (response == nullptr || url.empty() || collectedInfo == nullptr) return BriscaResultCode::InvalidParameters;
    if (recursiveTimes_ > kMaximumRecursiveTimes) {
        BRQ_LOG_DEBUG("reach the limited recursive times!");
        return BriscaResultCode::NoLoginUrl;
    }
    ++recursiveTimes_;
    BRQ_LOG_DEBUG("Do activate recursive with URL:%s", url.c_str());
    BRQ_LOG_DEBUG("The recursiveTimes is %d", recursiveTimes_);

    const BRQPageResult page = fetchWithVisitPageEx(url, userAgent, restTimeoutValue_, true);
    const std::string block = page.getXmlFormatData();

    BlockAddresses addresses;
    if (!block.empty()) {
        addresses = readActivationBlock(block, url, collectedInfo);
        if (!addresses.loginUrl.empty()) {
            *response = activationRecord(addresses, block);
            return BriscaResultCode::Success;
        }
    }
    std::string next = addresses.nextUrl;
    if (next.empty()) next = getAbsoluteUrl(diggRedirectUrl(page.responseData()), url);
    if (next.empty()) next = getAbsoluteUrl(page.location(), url);
    if (next.empty()) {
        BRQ_LOG_DEBUG("Can not find next url information in HTTP response");
        return BriscaResultCode::NoLoginUrl;
    }
    return doActivateRecursiveToGetResponse(response, userAgent, next, collectedInfo);
}

// ---- Login POST and polls ----

int BRQWISPr::getLoginResponse(std::unique_ptr<BRQWISPrLoginResponse>* response, const BRQWISPrLoginRequest* request,
                               const BRQPhoneBookDbRecord* record) {
    if (response == nullptr || request == nullptr || record == nullptr) {
        BRQ_LOG_DEBUG("invalid parameters");
        return BriscaResultCode::InvalidParameters;
    }
    if (!request->loginURL() || request->loginURL()->empty()) {
        BRQ_LOG_DEBUG("No login url found in login request");
        return BriscaResultCode::InvalidParameters;
    }
    const std::string loginUrl = *request->loginURL();
    std::string body;
    if (const int result = buildLoginParameters(&body, request, record); result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    if (const std::string query = BRQUrlText::query(loginUrl); !query.empty()) body += "&" + query;

    BRQPageResult page;
    connectionStartTime_ = fnd::Clock::now();
    if (record->ccbSSID() == kPostWithVisitPageCustomer) {
        BRQVisitPage visit(record->userAgent());
        visit.getPage(loginUrl, "POST", body);
        page.setResponseData(visit.responseData());
        page.setStatusCode(visit.statusCode());
        page.setLocation(visit.redirectLocation());
        getConnectionPireod();
    } else {
        page = fetchWithVisitPageEx(loginUrl, record->userAgent(), restTimeoutValue_, true, body);
    }

    std::string answered = loginUrl;
    if (!followRedirectsToBlock(page, answered, record->userAgent(), true)) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return BriscaResultCode::GeneralFailure;
    }

    std::unique_ptr<BRQWISPrResponse> parsed;
    if (const int result = parseWISPrResponse(&parsed, page.getXmlFormatData(), loginUrl); result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    auto reply = std::unique_ptr<BRQWISPrLoginResponse>(dynamic_cast<BRQWISPrLoginResponse*>(parsed.get()));
    if (!reply) {
        BRQ_LOG_DEBUG("Unexpected wispr message type %d in login reply", parsed->message_type());
        return BriscaResultCode::InvalidWISPrReply;
    }
    parsed.release();

    for (int polls = 0; reply->response_code() == kAuthenticationPending && polls < kMaximumPolls; ++polls) {
        if (reply->delay_seconds() >= kShortestPollDelay && reply->delay_seconds() <= kLongestPollDelay) {
            waitBeforePoll(reply->delay_seconds());
        }
        const std::string pollUrl = reply->login_url();
        const BRQPageResult pollPage = fetchWithVisitPageEx(pollUrl, record->userAgent(), restTimeoutValue_, true);
        if (const int result = parseWISPrResponse(&parsed, pollPage.getXmlFormatData(), pollUrl);
            result != BriscaResultCode::Success) {
            BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
            return result;
        }
        auto* pollReply = dynamic_cast<BRQWISPrLoginResponse*>(parsed.get());
        if (pollReply == nullptr) {
            BRQ_LOG_DEBUG("Unexpected wispr message type %d in poll reply", parsed->message_type());
            return BriscaResultCode::InvalidWISPrReply;
        }
        parsed.release();
        reply.reset(pollReply);
    }
    *response = std::move(reply);
    return BriscaResultCode::Success;
}

bool BRQWISPr::followRedirectsToBlock(BRQPageResult& page, std::string& address, const std::string& userAgent,
                                      bool budgeted) {
    for (int redirects = 0; page.getXmlFormatData().empty(); ++redirects) {
        if (page.location().empty()) return false;
        if (redirects == kMaximumRedirects) {
            BRQ_LOG_DEBUG("too many redirects, the last one to %s", page.location().c_str());
            return false;
        }
        address = getAbsoluteUrl(page.location(), address);
        page = fetchWithVisitPageEx(address, userAgent, budgeted ? restTimeoutValue_ : logoffTimeoutValue_, budgeted);
    }
    return true;
}

BRQPageResult BRQWISPr::fetchWithVisitPageEx(const std::string& address, const std::string& userAgent, int timeout,
                                             bool budgeted, const std::optional<std::string>& postBody) {
    if (budgeted) connectionStartTime_ = fnd::Clock::now();
    BRQVisitPageEx visit(userAgent, timeout);
    if (postBody) {
        visit.postPage(address, *postBody);
    } else {
        visit.getPage(address, "GET");
    }
    BRQPageResult page(visit.responseData());
    page.setStatusCode(visit.statusCode());
    page.setLocation(visit.redirectLocation());
    if (budgeted) getConnectionPireod();
    return page;
}

void BRQWISPr::waitBeforePoll(int seconds) const {
    if (pollWait_) {
        pollWait_(seconds);
    } else {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
}

void BRQWISPr::getConnectionPireod() {
    const int used = static_cast<int>(std::floor(fnd::Clock::now() - connectionStartTime_));
    restTimeoutValue_ -= used;
    BRQ_LOG_DEBUG("visit page finished, %d seconds were used", used);
}

// ---- Login body ----

std::string BRQWISPr::partnerUserName(const BRQWISPrLoginRequest& request, const BRQPhoneBookDbRecord& record) {
    const std::string format = upperCased(record.userNameFormat());
    if (format == "PREFIX") return record.userNamePrefix() + request.user_name();
    if (format == "SUFFIX") return request.user_name() + record.userNameSuffix();
    if (format == "BOTH") return record.userNamePrefix() + request.user_name() + record.userNameSuffix();
    return request.user_name();
}

int BRQWISPr::filterParameter(std::vector<std::string>* protocolValues, const std::string& loginURL,
                              const BRQPhoneBookDbRecord* record) {
    if (protocolValues == nullptr || record == nullptr) return BriscaResultCode::InvalidParameters;
    protocolValues->clear();
    if (record->customizedProtocol() != "PCCW") return BriscaResultCode::Success;

    std::string parameterText = BRQUrlText::parameterString(loginURL);
    if (parameterText.empty()) parameterText = BRQUrlText::query(loginURL);
    std::vector<std::pair<std::string, std::string>> parameters = BRQUrlText::parameters(parameterText);
    auto valueOf = [&parameters](const std::string& name) {
        std::string value;
        for (const auto& [key, text] : parameters) {
            if (key == name) value = BRQUrlText::formDecoded(text);
        }
        return value;
    };
    std::string stamp = std::to_string(static_cast<long long>(std::floor(fnd::Clock::now())));
    for (const char* name : {"MA", "UI", "RN"}) stamp += valueOf(name);
    *protocolValues = {valueOf("UURL"), valueOf("OS"), valueOf("SC"), stamp};
    return BriscaResultCode::Success;
}

int BRQWISPr::buildLoginParameters(std::string* body, const BRQWISPrLoginRequest* request,
                                   const BRQPhoneBookDbRecord* record) {
    if (body == nullptr || request == nullptr || record == nullptr) return BriscaResultCode::InvalidParameters;
    std::vector<std::string> protocolValues;
    if (const int result = filterParameter(&protocolValues, request->loginURL().value_or(std::string()), record);
        result != BriscaResultCode::Success) {
        return result;
    }
    std::vector<std::string> values = {partnerUserName(*request, *record), request->password()};
    values.insert(values.end(), protocolValues.begin(), protocolValues.end());
    values.push_back(request->originating_server());
    *body = BRQLoginTemplate::fill(record->wisprLoginParameters(), values);
    return BriscaResultCode::Success;
}

// ---- WISPr blocks ----

std::string BRQWISPr::getTagValue(const std::string& text, const std::string& tag, const std::string& attribute) {
    const std::string opening = "<" + tag + (attribute.empty() ? std::string() : " " + attribute) + ">";
    const std::string closing = "</" + tag + ">";
    const std::size_t start = text.find(opening);
    if (start == std::string::npos) return {};
    const std::size_t valueStart = start + opening.size();
    const std::size_t end = text.find(closing, valueStart);
    if (end == std::string::npos) return {};
    const std::string value = trimmed(text.substr(valueStart, end - valueStart), " \t\r\n\v\f");
    static const std::string kCdataOpening = "<![CDATA[";
    static const std::string kCdataClosing = "]]>";
    if (value.size() >= kCdataOpening.size() + kCdataClosing.size() && value.compare(0, kCdataOpening.size(), kCdataOpening) == 0 &&
        value.compare(value.size() - kCdataClosing.size(), kCdataClosing.size(), kCdataClosing) == 0) {
        const std::size_t contentEnd = value.find(kCdataClosing, kCdataOpening.size());
        return value.substr(kCdataOpening.size(), contentEnd - kCdataOpening.size());
    }
    return BRQXmlCodec::xmlDecode(value);
}

std::string BRQWISPr::getAbsoluteUrl(const std::string& url, const std::string& base) {
    return BRQUrlText::absolute(url, base);
}

int BRQWISPr::getMessageType(const std::string& text) {
    if (text.empty()) return -1;
    return std::atoi(text.c_str());
}

int BRQWISPr::parseWISPrResponse(std::unique_ptr<BRQWISPrResponse>* response, const std::string& block,
                                 const std::string& baseURL) {
    if (response == nullptr) {
        BRQ_LOG_DEBUG("Invalid parameters");
        return BriscaResultCode::InvalidParameters;
    }
    auto address = [&](const char* tag) { return getAbsoluteUrl(getTagValue(block, tag, ""), baseURL); };
    auto number = [&](const char* tag) { return std::atoi(getTagValue(block, tag, "").c_str()); };

    const int type = getMessageType(getTagValue(block, "MessageType", ""));
    std::unique_ptr<BRQWISPrResponse> record;
    switch (type) {
    case kInitialRedirect: {
        auto activate = std::make_unique<BRQWISPrActivateResponse>();
        activate->setAccess_procedure(getTagValue(block, "AccessProcedure", ""));
        activate->setAccess_location(getTagValue(block, "AccessLocation", ""));
        activate->setLocation_name(getTagValue(block, "LocationName", ""));
        activate->setLogin_url(address("LoginURL"));
        activate->setAbort_login_url(address("AbortLoginURL"));
        record = std::move(activate);
        break;
    }
    case kProxyNotification: {
        auto activate = std::make_unique<BRQWISPrActivateResponse>();
        activate->setNext_url(address("NextURL"));
        if (!getTagValue(block, "Delay", "").empty()) activate->setDelay(number("Delay"));
        record = std::move(activate);
        break;
    }
    case kAuthenticationNotification:
    case kAuthenticationPollReply: {
        auto login = std::make_unique<BRQWISPrLoginResponse>();
        login->setReply_message(getTagValue(block, "ReplyMessage", ""));
        login->setDelay_seconds(number("Delay"));
        login->setLogin_url(address("LoginResultsURL"));
        login->setLogoff_url(address("LogoffURL"));
        record = std::move(login);
        break;
    }
    case kLogoffNotification:
        record = std::make_unique<BRQWISPrLogoffResponse>();
        break;
    case kAbortLoginReply:
        record = std::make_unique<BRQWISPrAbortResponse>();
        break;
    default:
        BRQ_LOG_DEBUG("Unknown wispr response message type");
        return BriscaResultCode::InvalidWISPrReply;
    }
    record->setMessage_type(type);
    record->setResponse_string(block);
    if (const std::string code = getTagValue(block, "ResponseCode", ""); !code.empty()) {
        record->setResponse_code(std::atoi(code.c_str()));
    }
    *response = std::move(record);
    return BriscaResultCode::Success;
}

// ---- Redirect digging ----

std::string BRQWISPr::diggRedirectUrl(const std::string& page) {
    const std::string cleaned = deleteCommentMessageFormUrl(page);
    std::string found = diggRedirectUrlByLocation(cleaned);
    if (found.empty()) found = diggRedirectUrlByRefresh(cleaned);
    if (found.empty()) found = diggRedirectUrlByJavaScript(page);
    return found;
}

std::string BRQWISPr::deleteCommentMessageFormUrl(const std::string& page) {
    return BRQCommentRemover::withoutComments(page);
}

std::string BRQWISPr::diggRedirectUrlByLocation(const std::string& page) {
    static const fnd::Regex pattern(
        R"re(<meta\s+http-equiv\s*=\s*"location"\s+content\s*=\s*"\s*url\s*=\s*([^"]+))re", fnd::Regex::IgnoreCase);
    if (!pattern.valid()) {
        BRQ_LOG_ERROR("Failed to create regex expression for location URL");
        return {};
    }
    const auto match = pattern.search(page);
    return match ? match->group(1) : std::string();
}

std::string BRQWISPr::diggRedirectUrlByRefresh(const std::string& page) {
    static const fnd::Regex pattern(
        R"re(<meta\s+http-equiv\s*=\s*"refresh"\s+content\s*=\s*"\d+;\s*url\s*=\s*([^"]+))re", fnd::Regex::IgnoreCase);
    if (!pattern.valid()) {
        BRQ_LOG_ERROR("Failed to create regex expression for refresh URL");
        return {};
    }
    const auto match = pattern.search(page);
    return match ? match->group(1) : std::string();
}

std::string BRQWISPr::diggRedirectUrlByJavaScript(const std::string& page) {
    const std::size_t mark = upperCased(page).find("WINDOW.LOCATION");
    if (mark == std::string::npos) return {};
    const std::size_t firstQuote = page.find('"', mark);
    if (firstQuote == std::string::npos) return {};
    const std::size_t secondQuote = page.find('"', firstQuote + 1);
    const std::string found = page.substr(firstQuote + 1, secondQuote == std::string::npos ? std::string::npos
                                                                                           : secondQuote - firstQuote - 1);
    BRQ_LOG_DEBUG("JavaScript URL:%s", found.c_str());
    return found;
}

// ---- Logoff and abort ----

int BRQWISPr::logoff() {
    BRQSession session;
    if (BRQSessionManager::getSession(&session) != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("Failed to get session information from session file");
        return BriscaResultCode::GeneralFailure;
    }
    if (session.logoffUrl().empty()) {
        BRQ_LOG_DEBUG("Can not find logoff URL in session file");
        return BriscaResultCode::NoLogoffUrl;
    }
    BRQPageResult page = fetchWithVisitPageEx(session.logoffUrl(), session.userAgent(), logoffTimeoutValue_, false);
    std::string answered = session.logoffUrl();
    if (!followRedirectsToBlock(page, answered, session.userAgent(), false)) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return BriscaResultCode::GeneralFailure;
    }
    std::unique_ptr<BRQWISPrResponse> reply;
    if (const int result = parseWISPrResponse(&reply, page.getXmlFormatData(), session.logoffUrl());
        result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    if (reply->response_code() != kLogoffSucceeded) {
        BRQ_LOG_DEBUG("Log off return response code %d", reply->response_code());
        return BriscaResultCode::GeneralFailure;
    }
    BRQ_LOG_DEBUG("Log off success, try to cleare session file");
    if (BRQSessionManager::clearSession() != BriscaResultCode::Success) BRQ_LOG_DEBUG("Failed to cleare session file");
    return BriscaResultCode::Success;
}

int BRQWISPr::abortLogin() {
    if (!abortLoginURL_ || abortLoginURL_->empty()) {
        BRQ_LOG_DEBUG("Do abort before login URL return");
        return BriscaResultCode::GeneralFailure;
    }
    if (*abortLoginURL_ == kAbortUnsupported) {
        BRQ_LOG_DEBUG("Server do not support abort login");
        return BriscaResultCode::NoAbortUrl;
    }
    if (!mCustomerInfo_) return BriscaResultCode::GeneralFailure;
    const BRQPageResult page = fetchWithVisitPageEx(*abortLoginURL_, mCustomerInfo_->userAgent(), logoffTimeoutValue_, false);
    std::unique_ptr<BRQWISPrResponse> reply;
    if (const int result = parseWISPrResponse(&reply, page.getXmlFormatData(), *abortLoginURL_);
        result != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed at file:%s:line:%d", __FILE__, __LINE__);
        return result;
    }
    switch (reply->response_code()) {
    case kLoginAborted:
        return BriscaResultCode::Success;
    case kGatewayInternalError:
        BRQ_LOG_DEBUG("Access gateway error");
        return BriscaResultCode::WISPrGatewayError;
    case kLoginSucceeded:
        BRQ_LOG_DEBUG("Login succeeded already");
        return BriscaResultCode::WISPrLoginSucceeded;
    default:
        BRQ_LOG_DEBUG("Abort return unknown response code in WISPr message");
        return BriscaResultCode::GeneralFailure;
    }
}

// ---- Network-code check ----

namespace {

// The answer of the network-code page and the first subscriber-number match in it.
struct NetworkCodeAnswer {
    int statusCode = 0;
    std::optional<std::string> match;
};

NetworkCodeAnswer fetchNetworkCode() {
    const std::string host = fnd::Settings::shared().stringOr("roaming.networkCodeHost", "");
    BRQVisitPage visit(BRQWISPr::kCheckUserAgent);
    visit.setTimeoutInterval(BRQWISPr::kCheckTimeout);
    visit.getPage("http://" + host + kNetworkCodePath, "GET");
    static const fnd::Regex pattern(kNetworkCodePattern, fnd::Regex::IgnoreCase);
    NetworkCodeAnswer answer;
    answer.statusCode = visit.statusCode();
    if (const auto found = pattern.search(visit.responseData())) answer.match = found->group(0);
    return answer;
}

}  // namespace

int BRQWISPr::getMSISDN(std::string* msisdn) {
    if (msisdn == nullptr) return BriscaResultCode::InvalidParameters;
    const NetworkCodeAnswer answer = fetchNetworkCode();
    *msisdn = answer.match ? answer.match->substr(0, answer.match->find(',')) : std::string();
    return answer.statusCode;
}

bool BRQWISPr::isRoaming() {
    const NetworkCodeAnswer answer = fetchNetworkCode();
    if (!answer.match) return false;
    const std::string networkCode = answer.match->substr(answer.match->find(',') + 1);
    return !equalsIgnoringCase(networkCode, "45403") && !equalsIgnoringCase(networkCode, "45454");
}
