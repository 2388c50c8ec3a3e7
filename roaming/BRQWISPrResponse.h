#pragma once

#include "BRQObject.h"

#include <string>
#include <utility>

// One WISPr message read from a gateway's WISPAccessGatewayParam block: its message type, its
// response code and the block it was read from. The kinds of message derive from it.
class BRQWISPrResponse : public BRQObject {
public:
    BRQWISPrResponse() = default;
    virtual ~BRQWISPrResponse() = default;

    int message_type() const { return message_type_; }
    void setMessage_type(int value) { message_type_ = value; }
    int response_code() const { return response_code_; }
    void setResponse_code(int value) { response_code_ = value; }
    const std::string& response_string() const { return response_string_; }
    void setResponse_string(std::string value) { response_string_ = std::move(value); }

protected:
    BRQWISPrResponse(int messageType, int responseCode) : message_type_(messageType), response_code_(responseCode) {}

private:
    int message_type_ = 0;
    int response_code_ = -1;
    std::string response_string_;
};
