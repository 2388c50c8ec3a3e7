#include "WisprGatewayPages.h"

namespace lab {

namespace {

const char* reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

std::string WisprGatewayPages::response(int status, const Fields& headers, const std::string& body, bool withLength)
{
    std::string text = "HTTP/1.0 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    for (const auto& [name, value] : headers)
        text += name + ": " + value + "\r\n";
    if (withLength)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    return text + body;
}

std::string WisprGatewayPages::block(const std::string& message, const Fields& fields)
{
    std::string text = "<WISPAccessGatewayParam xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:noNamespaceSchemaLocation=\"http://www.acmewisp.com/WISPAccessGatewayParam.xsd\">\r\n<"
                       + message + ">\r\n";
    for (const auto& [name, value] : fields)
        text += "<" + name + ">" + value + "</" + name + ">\r\n";
    return text + "</" + message + ">\r\n</WISPAccessGatewayParam>";
}

std::string WisprGatewayPages::pageWithBlock(const std::string& block)
{
    return "<html><head><title>Lab hotspot</title></head><body>\r\n<!--\r\n"
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           + block + "\r\n-->\r\nPlease log in to use the lab hotspot.\r\n</body></html>";
}

std::string WisprGatewayPages::metaRefreshPage(const std::string& url)
{
    return "<html><head><title>Lab hotspot</title>\r\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
           "<meta http-equiv=\"refresh\" content=\"0; url="
           + url + "\">\r\n</head><body>Redirecting...</body></html>";
}

std::string WisprGatewayPages::openPage()
{
    return "<html><head><title>Welcome</title></head><body>You are online.</body></html>";
}

} // namespace lab
