#pragma once

#include "BRQObject.h"

#include <string>
#include <utility>

// One answer of a page fetch as the WISPr client keeps it: the text, the status code and the
// redirect address of a 3xx answer.
class BRQPageResult : public BRQObject {
public:
    BRQPageResult() = default;
    explicit BRQPageResult(std::string responseData) : responseData_(std::move(responseData)) {}

    const std::string& responseData() const { return responseData_; }
    void setResponseData(std::string value) { responseData_ = std::move(value); }
    int statusCode() const { return statusCode_; }
    void setStatusCode(int value) { statusCode_ = value; }
    const std::string& location() const { return location_; }
    void setLocation(std::string value) { location_ = std::move(value); }

    // The WISPr block of the text: from the first "<WISPAccessGatewayParam" to the end of the first
    // "</WISPAccessGatewayParam>" after it (case-sensitive); empty when either is missing. Whatever
    // surrounds the element (an XML declaration, comment markers) is not part of it.
    std::string getXmlFormatData() const;

private:
    std::string responseData_;
    int statusCode_ = 0;
    std::string location_;
};
