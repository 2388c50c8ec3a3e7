/*
 * Gives the process one Device and one advertising identifier, each built on first use as a
 * function-local static. The identifier is kept apart from the Device, so reset(), which builds a
 * fresh Device, gets the same identifier back.
 */
#include "Device.h"

#include "Uuid.h"

#include <cstdlib>

namespace ui {

Device& Device::currentDevice() {
    static Device device;
    return device;
}

const std::string& Device::processAdvertisingIdentifier() {
    static const std::string identifier = fnd::makeUuidString();
    return identifier;
}

double Device::systemVersionNumber() const {
    // "7.0.4" reads as 7.0: the number stops at the second dot.
    std::string text = systemVersion_;
    auto first = text.find('.');
    if (first != std::string::npos) {
        auto second = text.find('.', first + 1);
        if (second != std::string::npos) {
            text.resize(second);
        }
    }
    // strtod reads only a leading number, so text that does not start with one reads as 0.
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace ui
