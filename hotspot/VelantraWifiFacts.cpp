// Interface facts and the formatting functions that travel with them.

#include "VelantraWifi.h"

#include "Interfaces.h"
#include "WifiUtil.h"

#include <cctype>
#include <cstdio>
#include <strings.h>

// Reads the facts of the Wi-Fi interface once and fills only the requested keys. "IP" needs a
// known IPv4 address. "MAC" and the counters need a link. Asking for the link address alone also
// sets "IN_BYTE" and "OUT_BYTE".
fnd::Value VelantraWifi::getWifiDeviceStatus(int flags) {
    fnd::Value status = fnd::Value::dictionary();
    const net::InterfaceFacts facts = net::Interfaces::facts(WifiUtil::kInterfaceName);
    if ((flags & kStatusAddress) && facts.ipv4) status.set("IP", *facts.ipv4);
    if ((flags & (kStatusLinkAddress | kStatusCounters)) && facts.hasLink) {
        if ((flags & kStatusLinkAddress) && facts.mac) status.set("MAC", *facts.mac);
        status.set("IN_BYTE", facts.receivedBytes);
        status.set("OUT_BYTE", facts.sentBytes);
    }
    return status;
}

// For example, 10240 gives "10240.00B". 20480 is divided once, giving "20.00KB". 10241 gives
// "10.00KB", because the loop divides while the value is above 10240. Negative counts stay in the
// byte branch.
std::string VelantraWifi::byteToString(std::int64_t bytes) {
    char text[64];
    if (bytes <= 10240) {
        std::snprintf(text, sizeof text, "%.2fB", static_cast<double>(bytes));
        return text;
    }
    double value = static_cast<double>(bytes);
    int divisions = 0;
    while (value > 10240) {
        value /= 1024;
        ++divisions;
    }
    // Past T there is no unit letter, so the raw count is printed as a plain integer.
    if (divisions >= 5) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%.2f%cB", value, " KMGT"[divisions]);
    }
    return text;
}

// With `startFromHour` the hours are not capped, so 90061 seconds gives "25 : 01 : 01". Without
// it, days are split off first, so the same value gives "1 : 01 : 01 : 01".
std::string& VelantraWifi::formatDateString(std::string& text, int seconds, bool startFromHour) {
    int days = 0;
    int t = seconds;
    if (!startFromHour) {
        days = t / 86400;
        t %= 86400;
    }
    const int h = t / 3600;
    const int m = (t % 3600) / 60;
    const int s = t % 60;
    const auto field = [](int value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (days != 0) text += std::to_string(days) + " : ";
    text += (t < 3600 ? std::string("00") : field(h)) + " : ";
    text += field(m) + " : ";
    text += field(s);
    return text;
}

// Reads leading hex digits up to the first other character. Only the low 24 bits are used:
// "FF8000" gives red 1.0, green 128/255 and blue 0. No string, or no leading digit, gives opaque
// black.
ui::Color VelantraWifi::colorFromHexRGB(const std::optional<std::string>& hex) {
    std::uint32_t v = 0;
    if (hex) {
        for (char c : *hex) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) break;
            const int digit = std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            // An overflowing number reads as the largest one, as the platform's scanner does.
            v = v > 0x0FFFFFFFu ? 0xFFFFFFFFu : (v << 4) | static_cast<std::uint32_t>(digit);
        }
    }
    return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1.0, {}};
}

// Only an exact match with "Velantra" counts; no SSID gives false.
bool VelantraWifi::isApConnected() {
    const auto ssid = wifiUtil_->currentSSID();
    return ssid && *ssid == kHotspotSSID;
}

bool VelantraWifi::isWifiEnabled() {
    return wifiUtil_->getPowerState() != 0;
}
