#pragma once

#include <string>

// Hears the WeChat text composer's outcome.
class TextViewControllerDelegate {
public:
    virtual ~TextViewControllerDelegate() = default;
    virtual void onCancelText() = 0;
    virtual void onCompleteText(const std::string& text) = 0;
};
