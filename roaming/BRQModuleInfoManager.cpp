#include "BRQModuleInfoManager.h"

#include "BRQConfigDbManager.h"
#include "BRQLog.h"
#include "BRQNumberText.h"
#include "BRQPhoneBookDbConfigRecord.h"
#include "BRQPhoneBookDbManager.h"
#include "BRQUpdateManager.h"
#include "BriscaResultCode.h"
#include "Console.h"
#include "DateFormat.h"
#include "Interfaces.h"
#include "Settings.h"
#include "URLConnection.h"
#include "WifiInterface.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kNull = "(null)";

// Text as XML character data: the five predefined entities replace their characters.
std::string xmlText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string configValue(const std::string& key) {
    std::string value;
    if (BRQConfigDbManager::sharedInstance().getValue(&value, key) != BriscaResultCode::Success) return kNull;
    return value;
}

std::string systemVersion() {
    struct utsname names {};
    if (::uname(&names) != 0) return kNull;
    return names.release;
}

// "language_REGION" of the process locale ("en_US" for the C locale).
std::string localeText() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string locale;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US";
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return locale + "_" + kNull;
    return locale.substr(0, underscore) + "_" + locale.substr(underscore + 1);
}

std::string deploymentText(const char* key) {
    try {
        return fnd::Settings::shared().string(key);
    } catch (const fnd::SettingsError& failure) {
        BRQ_LOG_DEBUG("%s", failure.what());
        return {};
    }
}

}  // namespace

int BRQModuleInfoManager::queryModuleInfo() {
    std::optional<std::vector<BRQModuleInfo>> modules = getCurrentLocalModuleVersion();
    if (!modules) {
        BRQ_LOG_DEBUG("get local module version failed");
        return BriscaResultCode::LocalVersionUnreadable;
    }
    std::string url;
    if (BRQConfigDbManager::sharedInstance().getValue(&url, "UpgradeURL") != BriscaResultCode::Success) url.clear();
    if (!getRemoteVersionInfoAt(url, &*modules)) {
        BRQ_LOG_DEBUG("check remote module version failed");
        modulesInfo_ = std::move(*modules);
        return BriscaResultCode::VersionCheckFailed;
    }
    modulesInfo_ = std::move(*modules);
    return BriscaResultCode::Success;
}

std::optional<std::vector<BRQModuleInfo>> BRQModuleInfoManager::getCurrentLocalModuleVersion() const {
    BRQPhoneBookDbConfigRecord config;
    if (BRQPhoneBookDbManager::sharedInstance().getConfigRecord(&config) != BriscaResultCode::Success) {
        BRQ_LOG_DEBUG("failed to get current pb version");
        return std::nullopt;
    }
    if (config.pbVersion().empty()) return std::nullopt;
    BRQModuleInfo phoneBook;
    phoneBook.setModuleName(kPhoneBookModule);
    phoneBook.setLocalVersion(config.pbVersion());
    return std::vector<BRQModuleInfo>{phoneBook};
}

std::string BRQModuleInfoManager::lastUpdateText(double date) {
    // "yyyy-MM-dd HH:mm:ss Z", then the zone offset "+0800" as "GMT+8" (its minutes dropped).
    const std::string text = fnd::DateFormat("yyyy-MM-dd HH:mm:ss Z").format(date);
    BRQ_LOG_DEBUG("xxxdate: %s", text.c_str());
    const std::size_t firstBlank = text.find(' ');
    const std::size_t secondBlank = text.find(' ', firstBlank + 1);
    const std::string zone = text.substr(secondBlank + 1);
    const std::string sign = zone.substr(0, 1);
    const int hours = BRQNumberText::intValue(zone.substr(1, 2));
    return text.substr(0, firstBlank) + " " + text.substr(firstBlank + 1, secondBlank - firstBlank - 1) + " GMT" + sign +
           std::to_string(hours);
}

std::string BRQModuleInfoManager::requestBody(const std::vector<BRQModuleInfo>& modules) const {
    const std::string did = getMACaddress().value_or(kNull);
    const double lastUpdate = BRQUpdateManager::sharedManager().getLastUpdateTime();
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<soap:Body><checkVersion xmlns=\"" + xmlText(deploymentText("roaming.updateServiceNamespace")) + "\">"
        "<BRQUpdateRequest xmlns=\"\"><generalInformation>"
        "<service>WIFI</service><OS>iPhone</OS>"
        "<CID>" + xmlText(configValue("CustomerID")) + "</CID>"
        "<OSVersion>" + xmlText(systemVersion()) + "</OSVersion>"
        "<lastUpdateDatetime>" + xmlText(lastUpdateText(lastUpdate)) + "</lastUpdateDatetime>"
        "<DID>" + xmlText(did) + "</DID>"
        "<testFlag>" + xmlText(configValue("TestFlag")) + "</testFlag>"
        "<locale>" + xmlText(localeText()) + "</locale>"
        "</generalInformation><modules>";
    for (const BRQModuleInfo& module : modules) {
        body += "<module><name>" + xmlText(module.moduleName()) + "</name><version>" + xmlText(module.localVersion()) +
                "</version></module>";
    }
    body += "</modules></BRQUpdateRequest></checkVersion></soap:Body></soap:Envelope>";
    return body;
}

bool BRQModuleInfoManager::getRemoteVersionInfoAt(const std::string& url, std::vector<BRQModuleInfo>* modules) {
    if (modules == nullptr) {
        BRQ_LOG_DEBUG("modules information is nil");
        return false;
    }
    if (url.empty()) {
        BRQ_LOG_DEBUG("url is nil");
        return false;
    }
    const std::string body = requestBody(*modules);
    fnd::URLRequest request(url, fnd::URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, kRequestTimeout);
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("text/xml; charset=utf-8", "Content-Type");
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    request.setValueForHTTPHeaderField("http://" + deploymentText("roaming.updateSOAPActionHost") + "/BRQUpdateRequest",
                                       "SOAPAction");
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setHTTPBody(body);

    const fnd::URLConnection::SynchronousResult reply = fnd::URLConnection::sendSynchronousRequest(request);
    if (!reply.response) {
        BRQ_LOG_DEBUG("get update response failed, %s", reply.error ? reply.error->description().c_str() : kNull);
        return false;
    }
    const int status = reply.response->statusCode();
    if (status < 200 || status > 299) {
        BRQ_LOG_DEBUG("http status error, %d", status);
        return false;
    }
    BRQ_LOG_DEBUG("Response is: %s", reply.data.c_str());
    return readVersionReply(reply.data, modules);
}

bool BRQModuleInfoManager::readVersionReply(const std::string& reply, std::vector<BRQModuleInfo>* modules) {
    if (modules == nullptr) return false;
    _XMLParser = std::make_unique<fnd::XmlSaxParser>(reply);
    _XMLParser->setDelegate(this);
    _XMLModuleName.clear();
    _parsingElem.clear();
    _soapResultCode = 0;
    parsingModules_ = modules;
    const bool parsed = _XMLParser->parse();
    parsingModules_ = nullptr;
    if (parsed && (_soapResultCode == 50 || _soapResultCode == 51)) return true;
    BRQ_LOG_DEBUG("SOAP response parser failed");
    BRQ_LOG_DEBUG("Error information: %s", _XMLParser->error().c_str());
    return false;
}

std::optional<std::string> BRQModuleInfoManager::getMACaddress() {
    const net::InterfaceFacts facts = net::Interfaces::facts(net::WifiInterface::kSystemName);
    if (!facts.mac) {
        fnd::Console::write("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    std::string digits;
    for (char c : *facts.mac) {
        if (c != ':') digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digits;
}

void BRQModuleInfoManager::didStartElement(fnd::XmlSaxParser&, const std::string& name,
                                           const fnd::XmlSaxParser::Attributes&) {
    _parsingElem = name;
}

void BRQModuleInfoManager::didEndElement(fnd::XmlSaxParser&, const std::string&) {
    _parsingElem.clear();
}

void BRQModuleInfoManager::foundCharacters(fnd::XmlSaxParser&, const std::string& text) {
    if (_parsingElem == "name") {
        _XMLModuleName = text;
        BRQ_LOG_DEBUG("SOAP Parsing: found new version for %s", text.c_str());
        return;
    }
    if (_parsingElem == "replyMessage") {
        const std::size_t colon = text.find(':');
        _soapResultCode = colon == std::string::npos ? 102 : BRQNumberText::intValue(text.substr(0, colon));
        return;
    }
    for (BRQModuleInfo& module : *parsingModules_) {
        if (module.moduleName() != _XMLModuleName) continue;
        if (_parsingElem == "restart") {
            module.setNeedRestart(text == "true");
        } else if (_parsingElem == "url") {
            module.setPackageDURL(configValue("UpdateDownloadURLPrefix") + text);
        } else if (_parsingElem == "version") {
            module.setRemoteVersion(text);
        } else if (_parsingElem == "way") {
            module.setPatchWay(text);
        } else if (_parsingElem == "checksum" && module.moduleName() == kPhoneBookModule) {
            module.setPhonebookCheckSum(text);
        }
        module.setHasNewVersion(true);
    }
}
