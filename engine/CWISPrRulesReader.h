#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "CRulesCipherKey.h"

class XMLParserEngin;

// The RC4 state.
struct rc4_key {
    unsigned char state[256];
    unsigned char x;
    unsigned char y;
};

// Reads the engine's rules file: an RC4-enciphered XML document whose root `rules` carries the
// version and the phone-book id, with one entry per supported SSID giving `ssid`, `prefix`,
// `suffix` and `Key`. Text handed out is copied into the caller's buffer, at most `length`
// characters followed by a NUL (callers pass buffers of length + 1).
class CWISPrRulesReader {
public:
    // The most a rules document's tree may hold; a rules file holds two attributes on its root and
    // nests three levels deep.
    static constexpr std::size_t MostAttributesOnAnElement = 32;
    static constexpr std::size_t DeepestNesting = 32;

    CWISPrRulesReader();
    virtual ~CWISPrRulesReader();
    CWISPrRulesReader(const CWISPrRulesReader&) = delete;
    CWISPrRulesReader& operator=(const CWISPrRulesReader&) = delete;

    // The key table files are deciphered with, as 512 hexadecimal characters; false, leaving the
    // reader without a key table, for any other text.
    bool SetKeyTable(const std::string& hex);
    // Uses the file at `path` (at most 1,023 characters) instead of any loaded before and loads it.
    // What is no regular file (never waited on, a link not followed) and a file past 32 MiB are
    // refused unread, as is a file that cannot be opened or read, each with a line in the engine's
    // log; a missing or damaged file is refused without one. A document with an element of more
    // than MostAttributesOnAnElement attributes, or elements nested deeper than DeepestNesting, is
    // refused before it is parsed, with a line in the log too.
    bool SetRulesFile(const char* path);
    bool IsWISPrSSID(const char* ssid) const;
    bool GetPrefixAndSuffix(const char* ssid, char* prefix, int prefixLength, char* suffix,
                            int suffixLength) const;
    bool GetSecureKey(const char* ssid, char* key, int length) const;
    void GetVersion(char* buffer, int length) const;
    void GetPhoneBookID(char* buffer, int length) const;
    // Drops the loaded tree and empties the path.
    void Reuse();

    // RC4 over the buffer in place with the key table (enciphers and deciphers alike); false, with
    // the buffer untouched, when the reader has no key table.
    bool EncryptData(unsigned char* buffer, int length) const;
    static void prepare_key(const unsigned char* keyData, int keyLength, rc4_key* key);
    static void rc4(unsigned char* buffer, int length, rc4_key* key);

protected:
    virtual bool LoadFromFile();
    // A check of the enciphered bytes; every file passes.
    virtual bool VerfiyDataEx(const unsigned char* data, int length);
    // The deciphered text must hold "<rules" and "</rules>".
    virtual bool VerfiyData(char* text);
    virtual bool ParserData(const char* text);

private:
    // The entry whose `ssid` text equals `ssid`, or none.
    struct iks_struct* FindEntry(const char* ssid) const;

    char m_strRulesFile[1024] = {};
    char m_strVersion[256] = "1000";
    char m_strPhoneBookID[256] = {};
    std::unique_ptr<XMLParserEngin> m_Parser;
    bool m_IsLoaded = false;
    std::array<unsigned char, CRulesCipherKey::KeyLength> m_KeyTable = {};
    bool m_HasKeyTable = false;
};
