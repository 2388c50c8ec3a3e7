#pragma once

#include <string>

// Takes the authorisation code the authorise page caught.
class KYAuthorizeDelegate {
public:
    virtual ~KYAuthorizeDelegate() = default;
    virtual void didReceiveAuthorizeCode(const std::string& code) = 0;
};
