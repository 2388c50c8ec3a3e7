#pragma once

#include <string>

namespace ui {

// The device (the phone's UIDevice): model, system name and version, interface idiom. The defaults
// describe a phone on system version "7.0"; the shell and tests may change them.
class Device {
public:
    enum class InterfaceIdiom { Phone, Pad };

    static Device& currentDevice();

    const std::string& model() const { return model_; }
    void setModel(std::string model) { model_ = std::move(model); }
    const std::string& systemName() const { return systemName_; }
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    // The leading number of the version text ("7.0.4" → 7.0), as the phone's floatValue reads it.
    double systemVersionNumber() const;
    InterfaceIdiom userInterfaceIdiom() const { return idiom_; }
    void setUserInterfaceIdiom(InterfaceIdiom idiom) { idiom_ = idiom; }
    const std::string& name() const { return name_; }
    // Whether a mail account is set up (the mail composer can send) and whether the device sends
    // text messages; both by default.
    bool canSendMail() const { return canSendMail_; }
    void setCanSendMail(bool can) { canSendMail_ = can; }
    bool canSendText() const { return canSendText_; }
    void setCanSendText(bool can) { canSendText_ = can; }
    // The advertising identifier (the phone's advertising identifier manager): upper-case UUID text,
    // one per process unless set.
    const std::string& advertisingIdentifier() const { return advertisingIdentifier_; }
    void setAdvertisingIdentifier(std::string identifier) { advertisingIdentifier_ = std::move(identifier); }
    // Back to the defaults (tests start each case from here).
    void reset() { *this = Device(); }

private:
    Device() = default;
    std::string model_ = "iPhone";
    std::string systemName_ = "iPhone OS";
    std::string systemVersion_ = "7.0";
    std::string name_ = "iPhone";
    InterfaceIdiom idiom_ = InterfaceIdiom::Phone;
    bool canSendMail_ = true;
    bool canSendText_ = true;
    std::string advertisingIdentifier_ = processAdvertisingIdentifier();

    static const std::string& processAdvertisingIdentifier();
};

}  // namespace ui
