#include "CWISPrRulesReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AddStringLog.h"
#include "BoundedRead.h"
#include "XMLParserEngin.h"
#include "XmlShape.h"

namespace {

constexpr std::size_t kShortestRulesFile = 257;
// Rules files are kilobytes; one an upgrade installs is taken up to this size. A larger file is
// refused without being read (one that grows while it is read, once it has given a byte more).
constexpr std::uint64_t kLongestRulesFile = 32ull * 1024 * 1024;
constexpr unsigned kLogLevel = 7;
constexpr int kBlankedLeadingBytes = 16;

void copyText(char* buffer, int length, const char* text)
{
    if (buffer == nullptr || length < 0) return;
    if (text == nullptr) text = "";
    std::strncpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
}

// The whole regular file at `path`, with 4 zero bytes after it so that the text it deciphers to
// ends with a NUL. Empty for a missing file and one of 256 bytes or less, which the reader refuses
// as it refuses any damaged rules file; empty too, with the cause in `refusal`, for a file that
// cannot be read or is no rules file at all: one that is no regular file (a named pipe, which is
// never waited on, a device, a folder, a symbolic link), one past kLongestRulesFile, one that
// cannot be opened or read.
std::vector<unsigned char> readRulesFile(const char* path, std::string* refusal)
{
    std::vector<unsigned char> contents;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) *refusal = "it is a symbolic link";
        else if (errno != ENOENT) *refusal = std::strerror(errno);
        return contents;
    }
    const auto refuse = [&](std::string cause) {
        *refusal = std::move(cause);
        contents.clear();
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        refuse(std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        refuse("it is no regular file");
    } else if (static_cast<std::uint64_t>(status.st_size) > kLongestRulesFile) {
        refuse("it holds " + std::to_string(status.st_size) + " bytes, more than any rules file");
    } else {
        const fnd::BoundedRead read = fnd::BoundedRead::of(fd, static_cast<std::uint64_t>(status.st_size), kLongestRulesFile);
        switch (read.outcome) {
        case fnd::BoundedRead::Outcome::Read:
            if (read.bytes.size() >= kShortestRulesFile) {
                contents.assign(read.bytes.begin(), read.bytes.end());
                contents.resize(read.bytes.size() + 4, 0);
            }
            break;
        case fnd::BoundedRead::Outcome::PastLimit:
            refuse("it grew past " + std::to_string(kLongestRulesFile) + " bytes as it was read");
            break;
        case fnd::BoundedRead::Outcome::Failed: refuse(std::strerror(read.error)); break;
        }
    }
    ::close(fd);
    return contents;
}

// Why a document of this shape is no rules document, or empty when it may be one.
std::string shapeRefusal(const XmlShape& shape)
{
    if (shape.mostAttributes > CWISPrRulesReader::MostAttributesOnAnElement)
        return "an element has " + std::to_string(shape.mostAttributes) + " attributes, more than any rules file";
    if (shape.deepestNesting > CWISPrRulesReader::DeepestNesting)
        return "its elements nest " + std::to_string(shape.deepestNesting) + " deep, more than any rules file";
    return {};
}

}  // namespace

CWISPrRulesReader::CWISPrRulesReader() : m_Parser(std::make_unique<XMLParserEngin>()) {}

CWISPrRulesReader::~CWISPrRulesReader() = default;

bool CWISPrRulesReader::SetRulesFile(const char* path)
{
    copyText(m_strRulesFile, sizeof m_strRulesFile - 1, path);
    if (m_IsLoaded) {
        m_Parser->Reuse();
        m_IsLoaded = false;
    }
    return LoadFromFile();
}

bool CWISPrRulesReader::LoadFromFile()
{
    const auto refuse = [this](const std::string& cause) {
        const std::string line = "rules file " + std::string(m_strRulesFile) + " is not read: " + cause + "\r\n";
        AddStringLog(line.c_str(), kLogLevel);
    };
    std::string refusal;
    std::vector<unsigned char> contents = readRulesFile(m_strRulesFile, &refusal);
    if (!refusal.empty()) refuse(refusal);
    if (contents.empty()) return false;
    const int length = static_cast<int>(contents.size() - 4);
    if (m_IsLoaded || !VerfiyDataEx(contents.data(), length)) return false;
    if (!EncryptData(contents.data(), length)) return false;
    for (int i = 0; i < kBlankedLeadingBytes && i < length; ++i) {
        if (contents[i] == '\0') contents[i] = ' ';
    }
    char* text = reinterpret_cast<char*>(contents.data());
    if (!VerfiyData(text)) return false;
    // The parser's cost grows with the square of an element's attributes: the shape is bounded
    // before the parser sees the text.
    refusal = shapeRefusal(XmlShape::of(text));
    if (!refusal.empty()) {
        refuse(refusal);
        return false;
    }
    return ParserData(text);
}

bool CWISPrRulesReader::VerfiyDataEx(const unsigned char*, int)
{
    return true;
}

bool CWISPrRulesReader::VerfiyData(char* text)
{
    return text != nullptr && std::strstr(text, "<rules") != nullptr &&
           std::strstr(text, "</rules>") != nullptr;
}

bool CWISPrRulesReader::ParserData(const char* text)
{
    m_Parser->XMLInterLoad(text);
    m_Parser->ParserL();
    NBElement root = m_Parser->GetRootElement();
    if (root == nullptr) return false;
    const char* name = XMLParserEngin::GetElementID(root);
    if (name == nullptr || std::strcmp(name, "rules") != 0) return false;

    const char* version = XMLParserEngin::GetAttriute(root, "version");
    copyText(m_strVersion, sizeof m_strVersion - 1, version ? version : "1000");
    copyText(m_strPhoneBookID, sizeof m_strPhoneBookID - 1, XMLParserEngin::GetAttriute(root, "ID"));
    m_IsLoaded = true;
    return true;
}

iks* CWISPrRulesReader::FindEntry(const char* ssid) const
{
    if (!m_IsLoaded || ssid == nullptr) return nullptr;
    for (NBElement entry = XMLParserEngin::FirstChildElement(m_Parser->GetRootElement());
         entry != nullptr; entry = XMLParserEngin::GetNextElement(entry)) {
        const char* entrySsid = XMLParserEngin::GetData(entry, "ssid");
        if (entrySsid != nullptr && std::strcmp(entrySsid, ssid) == 0) return entry;
    }
    return nullptr;
}

bool CWISPrRulesReader::IsWISPrSSID(const char* ssid) const
{
    return FindEntry(ssid) != nullptr;
}

bool CWISPrRulesReader::GetPrefixAndSuffix(const char* ssid, char* prefix, int prefixLength,
                                           char* suffix, int suffixLength) const
{
    NBElement entry = FindEntry(ssid);
    if (entry == nullptr) return false;
    if (const char* text = XMLParserEngin::GetData(entry, "prefix")) copyText(prefix, prefixLength, text);
    if (const char* text = XMLParserEngin::GetData(entry, "suffix")) copyText(suffix, suffixLength, text);
    return true;
}

bool CWISPrRulesReader::GetSecureKey(const char* ssid, char* key, int length) const
{
    NBElement entry = FindEntry(ssid);
    if (entry == nullptr) return false;
    if (const char* text = XMLParserEngin::GetData(entry, "Key")) copyText(key, length, text);
    return true;
}

void CWISPrRulesReader::GetVersion(char* buffer, int length) const
{
    copyText(buffer, length, m_strVersion);
}

void CWISPrRulesReader::GetPhoneBookID(char* buffer, int length) const
{
    copyText(buffer, length, m_strPhoneBookID);
}

void CWISPrRulesReader::Reuse()
{
    m_Parser->Reuse();
    m_IsLoaded = false;
    m_strRulesFile[0] = '\0';
}

bool CWISPrRulesReader::SetKeyTable(const std::string& hex)
{
    m_HasKeyTable = CRulesCipherKey::FromHex(hex, m_KeyTable.data());
    return m_HasKeyTable;
}

bool CWISPrRulesReader::EncryptData(unsigned char* buffer, int length) const
{
    if (!m_HasKeyTable) return false;
    rc4_key key = {};
    prepare_key(m_KeyTable.data(), CRulesCipherKey::KeyLength, &key);
    rc4(buffer, length, &key);
    return true;
}

void CWISPrRulesReader::prepare_key(const unsigned char* keyData, int keyLength, rc4_key* key)
{
    unsigned char* state = key->state;
    for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
    key->x = 0;
    key->y = 0;
    unsigned char index1 = 0;
    unsigned char index2 = 0;
    for (int i = 0; i < 256; ++i) {
        index2 = static_cast<unsigned char>(keyData[index1] + state[i] + index2);
        std::swap(state[i], state[index2]);
        index1 = static_cast<unsigned char>((index1 + 1) % keyLength);
    }
}

void CWISPrRulesReader::rc4(unsigned char* buffer, int length, rc4_key* key)
{
    unsigned char x = key->x;
    unsigned char y = key->y;
    unsigned char* state = key->state;
    for (int i = 0; i < length; ++i) {
        x = static_cast<unsigned char>(x + 1);
        y = static_cast<unsigned char>(state[x] + y);
        std::swap(state[x], state[y]);
        const unsigned char xorIndex = static_cast<unsigned char>(state[x] + state[y]);
        buffer[i] ^= state[xorIndex];
    }
    key->x = x;
    key->y = y;
}
