#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

// Field name to text, ordered by name in byte order, one value per name.
using CMessageFields = std::map<std::string, std::string>;

// Replaces every occurrence of `from` in `text`, left to right, going on after each inserted `to`;
// the number of replacements.
int replace_all(std::string& text, const std::string& from, const std::string& to);

// One WISPAccessGatewayParam block of the WISPr 1.0 smart-client exchange: the message type and
// its fields. Parser reads well-formed XML; ParserEx is the forgiving fallback scanner.
class CWisprMessage {
public:
    enum {
        EProxy = 1,
        ERedirect = 2,
        EAuthenticationReply = 3,
        EAuthenticationPollReply = 4,
        ELogoffReply = 5,
        EAbortLoginReply = 6,
    };

    CWisprMessage();
    virtual ~CWisprMessage();
    CWisprMessage(const CWisprMessage&) = delete;
    CWisprMessage& operator=(const CWisprMessage&) = delete;

    // 0 when the XML document was read, -1 otherwise.
    virtual int Parser(const char* text);
    // 0 when at least one field was read, -1 otherwise.
    virtual int ParserEx(const char* text);

    int GetMessageType() const;
    int GetResponseCode();
    // The value as a decimal integer; a missing name reads as 0 (and joins the table, empty).
    int GetFieldValueInt(const std::string& name);
    std::string GetFieldValueString(const std::string& name) const;
    int GetFieldCount() const;
    std::string GetFieldValueName(int index) const;
    // -1 for an index out of range.
    int GetFieldValueInt(int index) const;
    std::string GetFieldValueString(int index) const;

    static bool IsXMLEncoding(std::string_view text);
    static std::string XMLDecode(const std::string& text);
    static std::string XMLEncode(const std::string& text);

private:
    static int MessageTypeOf(const char* elementName);

    int m_MessageType = 0;
    std::unique_ptr<CMessageFields> m_MsgFields;
};
