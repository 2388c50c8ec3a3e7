#include "PasswordServiceFake.h"

#include "Lab.h"
#include "LabCA.h"

namespace lab {

namespace {

// The value of `name` in a raw query ("a=1&b=2"), as sent.
std::string queryValue(const std::string& query, const std::string& name)
{
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0)
            return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

} // namespace

PasswordServiceFake::PasswordServiceFake(const LabCA& ca)
    : https_(ca.validLeaf())
{
    https_.route("GET", kPath, [this](const RecordedRequest& request) {
        const std::string number = queryValue(request.query, "MobileNumber");
        std::lock_guard lock(mutex_);
        auto found = codes_.find(number);
        return Answer::make(200, codeDocument(found == codes_.end() ? 0 : found->second), "text/xml; charset=utf-8");
    });
}

std::string PasswordServiceFake::name() const
{
    return "passwordService";
}

void PasswordServiceFake::addSettings(DeploymentSettings& settings) const
{
    Lab::describe(settings, "/operator/passwordService", https_);
    settings.set("/operator/hotline", kHotline);
}

HttpServer& PasswordServiceFake::https()
{
    return https_;
}

void PasswordServiceFake::setCode(const std::string& mobileNumber, int code)
{
    std::lock_guard lock(mutex_);
    codes_[mobileNumber] = code;
}

std::string PasswordServiceFake::codeDocument(int code)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PasswordReqResponse>\n  <Code>" + std::to_string(code)
        + "</Code>\n  <Description>lab</Description>\n</PasswordReqResponse>\n";
}

Answer PasswordServiceFake::metaRefreshPage(const std::string& url)
{
    return Answer::make(200, "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" + url + "\"></head></html>",
                        "text/html");
}

Answer PasswordServiceFake::scriptRedirectPage(const std::string& url)
{
    return Answer::make(200, "<html><script type=\"text/javascript\">\nwindow.location.href=\"" + url + "\";\n</script></html>",
                        "text/html");
}

} // namespace lab
