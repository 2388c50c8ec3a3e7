#include "GetPassword.h"

#include "GetPasswordDelegate.h"
#include "HttpUtil.h"
#include "ProvinceMapper.h"

#include "PercentEncoding.h"
#include "Settings.h"
#include "XmlSaxParser.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace {

std::string hotline() {
    return fnd::Settings::shared().string("operator.hotline");
}

// The text of the "Code" element directly under the document's root element.
class CodeReader : public fnd::XmlSaxParser::Delegate {
public:
    void didStartElement(fnd::XmlSaxParser&, const std::string& name, const fnd::XmlSaxParser::Attributes&) override {
        ++depth_;
        if (depth_ == 2 && name == "Code") {
            inCode_ = true;
            text_.emplace();
        }
    }
    void didEndElement(fnd::XmlSaxParser&, const std::string&) override {
        if (depth_ == 2) inCode_ = false;
        --depth_;
    }
    void foundCharacters(fnd::XmlSaxParser&, const std::string& text) override {
        if (inCode_ && text_) *text_ += text;
    }
    const std::optional<std::string>& text() const { return text_; }

private:
    int depth_ = 0;
    bool inCode_ = false;
    std::optional<std::string> text_;
};

// A whole decimal number, or nothing.
std::optional<int> integerOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

GetPassword::GetPassword() = default;

GetPassword::~GetPassword() {
    cancelAllRequest();
}

std::optional<std::string> GetPassword::refusalMessage(const std::string& number) {
    if (!ProvinceMapper::IsMobile(number)) return "尊敬的用户：您输入的号码有误，请您核对您的手机号。";
    if (!ProvinceMapper::sharedManager().IsCorvantaMobile(number))
        return "尊敬的用户：您还不是Skarvent用户，暂不能使用该功能，欢迎您前往Corvanta营业厅或拨打" +
               fnd::Settings::shared().stringOr("operator.hotline", "") + "号办理成为CorvantaSkarvent用户。";
    return std::nullopt;
}

std::string GetPassword::requestURL(const std::string& mobileNumber) {
    return fnd::Settings::shared().string("operator.passwordService.baseUrl") +
           "/wclient/PasswordReq?MobileNumber=" + fnd::PercentEncoding::encode(mobileNumber);
}

void GetPassword::initWithURL(const std::string& url, GetPasswordDelegate* delegate) {
    code_ = -1;
    redirectsFollowed_ = 0;
    delegate_ = delegate;
    if (!httputil_) {
        httputil_ = HttpUtil::create();
        httputil_->setTimeout(kTimeout);
    }
    httputil_->DoHttpRequest(fnd::URLRequest(url, fnd::URLRequest::CachePolicy::UseProtocolCachePolicy, kRequestTimeout),
                             this);
}

void GetPassword::cancelAllRequest() {
    delegate_ = nullptr;
    if (httputil_) httputil_->cancel();
}

std::string GetPassword::message() const {
    switch (code_) {
    case 0:
        return "尊敬的SkarventWiFi用户，密码已发送，如您1分钟内没有收到动态密码，可再次点击“获取密码”按钮";
    case 1:
        return "尊敬的用户：该号码是空号，请检查号码是否存在或开户地输入错误，详情咨询开户地客服热线 " + hotline();
    case 2:
        return "尊敬的用户：您的手机已停机，不能开通此项业务，请咨询开户地客服热线 " + hotline();
    case 3:
        return "尊敬的用户：您的手机欠费，不能开通此项业务，请咨询开户地客服热线 " + hotline();
    case 4:
        return "尊敬的用户：您的手机号码办理了相关 WiFi 套餐业务，请使用套餐开通的密码登陆，详情咨询开户地客服热线" + hotline();
    case 5:
    case 6:
        return "尊敬的用户：业务开通失败，详细原因请咨询开户地客服热线 " + hotline();
    default:
        return "尊敬的用户：业务开通失败，当前服务器正忙或无响应，请稍候再试";
    }
}

void GetPassword::readCode(const std::string& body) {
    if (body.size() == 1) {
        if (std::isdigit(static_cast<unsigned char>(body[0]))) code_ = body[0] - '0';
        return;
    }
    fnd::XmlSaxParser parser(body);
    CodeReader reader;
    parser.setDelegate(&reader);
    if (!parser.parse() || !reader.text()) return;
    if (const std::optional<int> code = integerOf(trimmed(*reader.text()))) code_ = *code;
}

void GetPassword::httputilDidFinishLoading(HttpUtil& util) {
    if (!delegate_) return;
    if (util.statusCode() != 200 || util.data().empty()) {
        delegate_->showGetPasswordAlert(kNetworkErrorMessage);
        return;
    }
    if (redirectsFollowed_ < HttpUtil::kMaximumRedirectPages) {
        if (const std::optional<std::string> next = HttpUtil::getNextURLRequestWithData(util.data())) {
            ++redirectsFollowed_;
            util.DoHttpRequest(fnd::URLRequest(*next, fnd::URLRequest::CachePolicy::UseProtocolCachePolicy, kRequestTimeout),
                               this);
            return;
        }
    }
    readCode(util.data());
    delegate_->showGetPasswordAlert(message());
}

void GetPassword::httputilDidfailed(HttpUtil&) {
    if (!delegate_) return;
    delegate_->showGetPasswordAlert(kNetworkErrorMessage);
    delegate_->cancelTimer();
}
