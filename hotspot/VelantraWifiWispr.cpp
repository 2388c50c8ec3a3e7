// Reading gateway pages: cutting the WISPr block out of a page and, on the logoff road, following a
// page's HTML redirect until a page with a block comes.

#include "VelantraWifi.h"

#include "HttpUtil.h"
#include "URLRequest.h"
#include "WisprPatterns.h"

#include <strings.h>

void VelantraWifi::GetWisprDataFromData(std::string& data) {
    if (const auto block = WisprPatterns::wisprBlock(data)) data = std::string(*block);
}

bool VelantraWifi::FixWisprData(std::string& data) {
    for (int followed = 0;; ++followed) {
        if (const auto block = WisprPatterns::wisprBlock(data)) {
            data = std::string(*block);
            return true;
        }
        if (followed == kMaximumRedirects) return false;
        auto redirect = WisprPatterns::metaRefresh(data);
        if (!redirect) redirect = WisprPatterns::scriptRedirect(data);
        if (!redirect) return false;
        const std::string address(*redirect);
        if (address.size() > HttpUtil::kMaximumRedirectLength) return false;
        std::string page;
        const int status = DoHttpRequest(address, "GET", fnd::Value(), {}, &page, nullptr);
        data = std::move(page);
        if (status < 200 || status > 299) return false;
    }
}

int VelantraWifi::DoHttpRequest(const std::string& url, const std::string& method, const fnd::Value& head,
                                const std::string& param, std::string* data, int* error) {
    (void)head;
    if (url.empty()) return 0;
    fnd::URLRequest request(url);
    request.setHTTPMethod(method);
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    if (!param.empty()) {
        request.setHTTPBody(param);
        request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
        request.setValueForHTTPHeaderField(std::to_string(param.size()), "Content-Length");
    }
    const auto util = HttpUtil::create();
    std::string body;
    if (strcasecmp(method.c_str(), "GET") == 0) {
        util->setDelegate(this);
        body = util->DoHttpRequestGetAndWait(request, true);
    } else {
        body = util->DoHttpRequestAndWait(request);
    }
    if (data) *data = std::move(body);
    if (error) *error = util->error() ? util->error()->code() : 0;
    return util->statusCode();
}
