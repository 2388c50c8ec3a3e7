#pragma once

#include <memory>
#include <string>

#include "TOperationState.h"

class CHashMap;

// Reads the management server's replies: two characters of action code, then an XML document
// whose root holds a `code` element (a pushed message: a `text` element) followed by the reply's
// fields. The fields from the anchor element on are copied into one table per kind of reply
// ("01" login, "02" registration, "03" pushed message, "05" profile, "08" version check, any other
// code the general table); the login and registration replies are checked. Results are 0 for
// success and -1 for failure.
class CProtocolParser {
public:
    CProtocolParser();
    virtual ~CProtocolParser();
    CProtocolParser(const CProtocolParser&) = delete;
    CProtocolParser& operator=(const CProtocolParser&) = delete;

    // Reads one reply body of `length` bytes. A pushed message sets `state` to EPushMessage and a
    // profile reply to EGetProfile, also when they fail; the table the code selects is emptied
    // first, so a reply that cannot be read leaves it empty.
    virtual int ProcessResponse(TOperationState& state, const char* body, int length);
    // A login table: `code` and `msg` present; with `code` "0" also `sessionid`, which is kept.
    virtual int ProcessUserLogin(CHashMap* table);
    // A registration table: `code` "0" and `cid` present; the four characters after the first "-"
    // of `cid` (past its first character) are kept as the enterprise id.
    virtual int ProcessRegister(CHashMap* table);
    // Fills the table from a pushed message, anchored at its `text` element.
    virtual int ProcessPushMessage(CHashMap* table, const char* xml, int length);
    virtual int ProcessProfileMessage(CHashMap* table);
    // A version-check table: `code` "0" with `type`, `url` and `version` present. The values are
    // not kept.
    virtual int ProcessUpgradeMessage(CHashMap* table);
    virtual int ProcessMessage(CHashMap* table);
    // Fills the table from a reply document, anchored at the root's first `code` child: that
    // element and every following sibling with a non-empty text, the first of equal names winning.
    virtual int ParserXMLData(CHashMap* table, const char* xml, int length);

    // The tables of the last reply of each kind, owned by the parser.
    CHashMap* GetUserLoginMsg() const;
    CHashMap* GetRegisterMsg() const;
    CHashMap* GetPushMessage() const;
    CHashMap* GetProfileMessage() const;
    CHashMap* GetUpgradeMsg() const;
    CHashMap* GetBaseMsg() const;

    // The session id of the last successful login reply.
    const std::string& GetSessionID() const;
    // The enterprise id of the last successful registration reply.
    const std::string& GetEnterpriseID() const;
    // Whether the last login reply's `code` was "0".
    bool GetLoginResult() const;

private:
    int FillTable(CHashMap* table, const char* xml, int length, const char* anchor);

    std::string m_SessionID;
    std::string m_EnterpriseID;
    bool m_LoginResult;
    std::unique_ptr<CHashMap> m_UserLoginMsg;
    std::unique_ptr<CHashMap> m_RegisterMsg;
    std::unique_ptr<CHashMap> m_PushMessage;
    std::unique_ptr<CHashMap> m_ProfileMessage;
    std::unique_ptr<CHashMap> m_UpgradeMsg;
    std::unique_ptr<CHashMap> m_BaseMsg;
};
