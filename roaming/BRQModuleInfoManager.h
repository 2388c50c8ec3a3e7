#pragma once

#include "BRQModuleInfo.h"
#include "BRQObject.h"
#include "XmlSaxParser.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Asks the roaming update service which modules have a newer version: builds the module list
// from the phone book's version, sends the SOAP "checkVersion" request and reads the reply.
class BRQModuleInfoManager : public BRQObject, private fnd::XmlSaxParser::Delegate {
public:
    static constexpr const char* kPhoneBookModule = "PHONEBOOK";
    static constexpr const char* kUserAgent = "Brisca Wi-Fi/3.2.0";
    static constexpr double kRequestTimeout = 7.0;

    // Builds the module list and asks the service at the configuration store's "UpgradeURL":
    // 0; 1104 when the local version cannot be read; 1105 when the version check fails.
    int queryModuleInfo();
    // The module list with the local versions, or nothing when the phone book's version cannot be
    // read or is empty.
    std::optional<std::vector<BRQModuleInfo>> getCurrentLocalModuleVersion() const;
    // Sends the request to `url` and fills `modules` from the reply; true when the reply's result
    // code is 50 or 51.
    bool getRemoteVersionInfoAt(const std::string& url, std::vector<BRQModuleInfo>* modules);
    // Reads the service's SOAP reply into `modules`: true when it parses and its result code is 50
    // or 51.
    bool readVersionReply(const std::string& reply, std::vector<BRQModuleInfo>* modules);
    // The device identifier sent as DID: the link-level address of "en0" as twelve upper-case
    // hexadecimal digits, or nothing.
    static std::optional<std::string> getMACaddress();

    const std::vector<BRQModuleInfo>& modulesInfo() const { return modulesInfo_; }
    void setModulesInfo(std::vector<BRQModuleInfo> modules) { modulesInfo_ = std::move(modules); }

    // The last update date as the request carries it: "2013-05-01 12:00:00 GMT+8", in the local zone.
    static std::string lastUpdateText(double date);

private:
    void didStartElement(fnd::XmlSaxParser& parser, const std::string& name,
                         const fnd::XmlSaxParser::Attributes& attributes) override;
    void didEndElement(fnd::XmlSaxParser& parser, const std::string& name) override;
    void foundCharacters(fnd::XmlSaxParser& parser, const std::string& text) override;

    std::string requestBody(const std::vector<BRQModuleInfo>& modules) const;

    std::vector<BRQModuleInfo> modulesInfo_;
    std::string _XMLModuleName;                  // the module the reply is describing
    std::unique_ptr<fnd::XmlSaxParser> _XMLParser;
    std::string _parsingElem;                    // the element whose text is arriving
    int _soapResultCode = 0;
    std::vector<BRQModuleInfo>* parsingModules_ = nullptr;  // the list the reply fills
};
