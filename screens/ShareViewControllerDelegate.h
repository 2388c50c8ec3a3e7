#pragma once

#include <string>

// What the share screen asks of the object that sends WeChat messages (the application
// delegate): the WeChat destination (0 friend chat, 1 moments) and the text to send there.
class ShareViewControllerDelegate {
public:
    virtual ~ShareViewControllerDelegate() = default;
    virtual void changeScene(int scene) = 0;
    virtual void sendTextContent(const std::string& text) = 0;
};
