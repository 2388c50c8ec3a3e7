#include "BRQPhoneBookBlockParser.h"

#include "BRQNumberText.h"
#include "BRQPhoneBookDbRecord.h"
#include "TripleDES.h"

#include <map>
#include <strings.h>
#include <vector>

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// name → value of a block; `valueEndsAtNextEquals` cuts a value at its own "=".
std::map<std::string, std::string, std::less<>> entriesOf(std::string_view plain, char separator,
                                                           bool valueEndsAtNextEquals) {
    std::map<std::string, std::string, std::less<>> entries;
    for (std::string_view entry : split(plain, separator)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view value = entry.substr(equals + 1);
        if (valueEndsAtNextEquals) value = value.substr(0, value.find('='));
        entries[std::string(entry.substr(0, equals))] = std::string(value);
    }
    return entries;
}

const std::string* find(const std::map<std::string, std::string, std::less<>>& entries, std::string_view name) {
    const auto found = entries.find(name);
    return found == entries.end() ? nullptr : &found->second;
}

// Empty entries are skipped; an entry without "^" is a page whose content is empty, so the two
// lists stay parallel.
void applyCheckingPages(std::string_view list, BRQPhoneBookDbRecord& record) {
    std::vector<std::string> pages;
    std::vector<std::string> contents;
    for (std::string_view entry : split(list, ';')) {
        if (entry.empty()) continue;
        const std::vector<std::string_view> parts = split(entry, '^');
        pages.emplace_back(parts[0]);
        contents.emplace_back(parts.size() > 1 ? parts[1] : std::string_view());
    }
    record.setCheckingPageArray(std::move(pages));
    record.setCheckingPageContentArray(std::move(contents));
}

bool decipher(const std::string& column, const std::string& ssid, std::string* plain, std::string* failure) {
    *plain = TripleDES::doCipher(column, ssid, TripleDES::kDecrypt);
    if (TripleDES::isFailureText(*plain)) {
        if (failure) *failure = *plain;
        return false;
    }
    return true;
}

}  // namespace

bool BRQPhoneBookBlockParser::readBlocks(const std::string& loginSettings, const std::string& networkSettings,
                                         const std::string& ssid, BRQPhoneBookDbRecord& record, std::string* failure) {
    std::string plain;
    if (!loginSettings.empty()) {
        if (!decipher(loginSettings, ssid, &plain, failure)) return false;
        applyLoginSettings(plain, record);
    }
    if (!networkSettings.empty()) {
        if (!decipher(networkSettings, ssid, &plain, failure)) return false;
        applyNetworkSettings(plain, record);
    }
    return true;
}

void BRQPhoneBookBlockParser::applyLoginSettings(std::string_view plain, BRQPhoneBookDbRecord& record) {
    const auto entries = entriesOf(plain, ';', false);
    if (const std::string* value = find(entries, "CustomerID")) record.setCcbSSID(BRQNumberText::intValue(*value));
    if (const std::string* value = find(entries, "UserNamePrefix")) record.setUserNamePrefix(*value);
    if (const std::string* value = find(entries, "UserNameSuffix")) record.setUserNameSuffix(*value);
    if (const std::string* value = find(entries, "UserNameFormat")) record.setUserNameFormat(*value);
    if (const std::string* value = find(entries, "WISPrLoginParameters")) {
        record.setWisprLoginParameters(replaceAll(*value, "%s", "%@"));
    }
    if (const std::string* value = find(entries, "UserAgent")) record.setUserAgent(*value);
}

void BRQPhoneBookBlockParser::applyNetworkSettings(std::string_view plain, BRQPhoneBookDbRecord& record) {
    const auto entries = entriesOf(plain, ',', true);
    if (const std::string* value = find(entries, "Whitelisted")) record.setWhiteListed(BRQNumberText::intValue(*value));
    if (const std::string* value = find(entries, "CustomizedProtocol")) record.setCustomizedProtocol(*value);
    if (const std::string* value = find(entries, "SIMWebServer")) record.setSimWebServer(*value);
    if (const std::string* value = find(entries, "FullName")) record.setFullName(*value);
    if (const std::string* value = find(entries, "SecurityType")) record.setAuthType(authTypeForSecurityType(*value));
    if (const std::string* value = find(entries, "CheckingPage")) applyCheckingPages(*value, record);
    if (const std::string* value = find(entries, "WEPKey")) record.setWepKey(*value);
}

int BRQPhoneBookBlockParser::authTypeForSecurityType(std::string_view securityType) {
    if (securityType.empty() || equalsIgnoringCase(securityType, "OPEN")) return 0;
    if (equalsIgnoringCase(securityType, "802.1x")) return 1;
    if (equalsIgnoringCase(securityType, "WEP")) return 2;
    if (equalsIgnoringCase(securityType, "WPA")) return 3;
    if (equalsIgnoringCase(securityType, "WPA2")) return 4;
    return 5;
}
