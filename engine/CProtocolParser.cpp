#include "CProtocolParser.h"

#include <cstring>

#include "CHashMap.h"
#include "XMLParserEngin.h"

namespace {

constexpr std::size_t kLongestId = 255;
constexpr std::size_t kEnterpriseIdLength = 4;

}  // namespace

CProtocolParser::CProtocolParser()
    : m_LoginResult(false)
    , m_UserLoginMsg(std::make_unique<CHashMap>())
    , m_RegisterMsg(std::make_unique<CHashMap>())
    , m_PushMessage(std::make_unique<CHashMap>())
    , m_ProfileMessage(std::make_unique<CHashMap>())
    , m_UpgradeMsg(std::make_unique<CHashMap>())
    , m_BaseMsg(std::make_unique<CHashMap>())
{
}

CProtocolParser::~CProtocolParser() = default;

int CProtocolParser::ProcessResponse(TOperationState& state, const char* body, int length)
{
    if (body == nullptr || length <= 0) return -1;
    const std::string code(body, length >= 2 ? 2 : 1);
    // The document ends at the body's end (or at a NUL byte inside it).
    const std::string document = length > 2 ? std::string(body + 2, static_cast<std::size_t>(length - 2)) : "";
    const int documentLength = length - 2;

    if (code == "01") {
        m_UserLoginMsg->RemoveAll();
        const int result = ParserXMLData(m_UserLoginMsg.get(), document.c_str(), documentLength);
        return result == 0 ? ProcessUserLogin(m_UserLoginMsg.get()) : result;
    }
    if (code == "02") {
        m_RegisterMsg->RemoveAll();
        const int result = ParserXMLData(m_RegisterMsg.get(), document.c_str(), documentLength);
        return result == 0 ? ProcessRegister(m_RegisterMsg.get()) : result;
    }
    if (code == "03") {
        state = EPushMessage;
        m_PushMessage->RemoveAll();
        return ProcessPushMessage(m_PushMessage.get(), document.c_str(), documentLength);
    }
    if (code == "05") {
        state = EGetProfile;
        m_ProfileMessage->RemoveAll();
        return ParserXMLData(m_ProfileMessage.get(), document.c_str(), documentLength);
    }
    if (code == "08") {
        m_UpgradeMsg->RemoveAll();
        return ParserXMLData(m_UpgradeMsg.get(), document.c_str(), documentLength);
    }
    m_BaseMsg->RemoveAll();
    return ParserXMLData(m_BaseMsg.get(), document.c_str(), documentLength);
}

int CProtocolParser::ParserXMLData(CHashMap* table, const char* xml, int length)
{
    return FillTable(table, xml, length, "code");
}

int CProtocolParser::ProcessPushMessage(CHashMap* table, const char* xml, int length)
{
    return FillTable(table, xml, length, "text");
}

int CProtocolParser::FillTable(CHashMap* table, const char* xml, int length, const char* anchor)
{
    if (table == nullptr || xml == nullptr || length <= 0) return -1;
    XMLParserEngin parser;
    parser.XMLInterLoad(xml);
    parser.ParserL();
    NBElement root = parser.GetRootElement();
    if (root == nullptr) return -1;
    NBElement element = XMLParserEngin::FirstChildElement(root);
    while (element != nullptr && std::strcmp(XMLParserEngin::GetElementID(element), anchor) != 0)
        element = XMLParserEngin::GetNextElement(element);
    if (element == nullptr) return -1;

    table->RemoveAll();
    for (; element != nullptr; element = XMLParserEngin::GetNextElement(element)) {
        const char* text = XMLParserEngin::GetElementText(element);
        if (text == nullptr || *text == '\0') continue;
        table->Add(XMLParserEngin::GetElementID(element), text);
    }
    return 0;
}

int CProtocolParser::ProcessUserLogin(CHashMap* table)
{
    if (table == nullptr) return -1;
    std::string code;
    std::string message;
    int result = table->GetValue("code", code) == 0 && table->GetValue("msg", message) == 0 ? 0 : -1;
    if (table->IsExists("code") && code == "0") {
        m_LoginResult = true;
        std::string session;
        result = table->GetValue("sessionid", session);
        m_SessionID = session.substr(0, kLongestId);
    } else {
        m_LoginResult = false;
    }
    return result;
}

int CProtocolParser::ProcessRegister(CHashMap* table)
{
    if (table == nullptr) return -1;
    std::string code;
    if (table->GetValue("code", code) != 0 || code != "0") return -1;
    std::string cid;
    if (table->GetValue("cid", cid) != 0) return -1;
    const std::size_t dash = cid.find('-');
    if (dash != std::string::npos && dash > 0) m_EnterpriseID = cid.substr(dash + 1, kEnterpriseIdLength);
    return 0;
}

int CProtocolParser::ProcessUpgradeMessage(CHashMap* table)
{
    if (table == nullptr) return -1;
    std::string code;
    if (table->GetValue("code", code) != 0 || code != "0") return -1;
    for (const char* name : {"type", "url", "version"}) {
        if (!table->IsExists(name)) return -1;
    }
    return 0;
}

int CProtocolParser::ProcessProfileMessage(CHashMap* /*table*/)
{
    return 0;
}

int CProtocolParser::ProcessMessage(CHashMap* /*table*/)
{
    return 0;
}

CHashMap* CProtocolParser::GetUserLoginMsg() const { return m_UserLoginMsg.get(); }
CHashMap* CProtocolParser::GetRegisterMsg() const { return m_RegisterMsg.get(); }
CHashMap* CProtocolParser::GetPushMessage() const { return m_PushMessage.get(); }
CHashMap* CProtocolParser::GetProfileMessage() const { return m_ProfileMessage.get(); }
CHashMap* CProtocolParser::GetUpgradeMsg() const { return m_UpgradeMsg.get(); }
CHashMap* CProtocolParser::GetBaseMsg() const { return m_BaseMsg.get(); }

const std::string& CProtocolParser::GetSessionID() const
{
    return m_SessionID;
}

const std::string& CProtocolParser::GetEnterpriseID() const
{
    return m_EnterpriseID;
}

bool CProtocolParser::GetLoginResult() const
{
    return m_LoginResult;
}
