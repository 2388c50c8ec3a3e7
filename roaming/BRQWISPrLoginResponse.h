#pragma once

#include "BRQWISPrResponse.h"

#include <string>
#include <utility>

// An authentication notification (120) or authentication poll reply (140).
class BRQWISPrLoginResponse : public BRQWISPrResponse {
public:
    const std::string& reply_message() const { return reply_message_; }
    void setReply_message(std::string value) { reply_message_ = std::move(value); }
    // The poll address: the block's LoginResultsURL.
    const std::string& login_url() const { return login_url_; }
    void setLogin_url(std::string value) { login_url_ = std::move(value); }
    const std::string& logoff_url() const { return logoff_url_; }
    void setLogoff_url(std::string value) { logoff_url_ = std::move(value); }
    int delay_seconds() const { return delay_seconds_; }
    void setDelay_seconds(int value) { delay_seconds_ = value; }

private:
    std::string reply_message_;
    std::string login_url_;
    std::string logoff_url_;
    int delay_seconds_ = 0;
};
