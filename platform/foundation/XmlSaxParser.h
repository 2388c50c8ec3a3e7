#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

// An event-driven XML parser (libxml2 SAX) over a document held in memory. It never reads a file
// or the network: external entities are refused (declaring one is a parse error) and external DTDs
// are not loaded. Internal entities and the predefined ones are replaced in text and attribute
// values. Element and attribute names are reported as written, with their prefix ("soap:Body");
// namespace declarations come as "xmlns" / "xmlns:prefix" attributes.
class XmlSaxParser {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // Every method has an empty default, so a delegate implements only what it needs.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didStartElement(XmlSaxParser& parser, const std::string& name, const Attributes& attributes);
        virtual void didEndElement(XmlSaxParser& parser, const std::string& name);
        // Text may arrive in several pieces.
        virtual void foundCharacters(XmlSaxParser& parser, const std::string& text);
        // The content of a CDATA section; by default handed to foundCharacters.
        virtual void foundCDATA(XmlSaxParser& parser, const std::string& text);
        // Called once, when parsing stops at the first error.
        virtual void parseErrorOccurred(XmlSaxParser& parser, const std::string& message);
    };

    explicit XmlSaxParser(std::string document);
    ~XmlSaxParser();
    XmlSaxParser(const XmlSaxParser&) = delete;
    XmlSaxParser& operator=(const XmlSaxParser&) = delete;

    // Not owned; may be null.
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }

    // Parses the whole document, sending events to the delegate. True when the document was
    // well-formed and parsing was not aborted; otherwise error() tells why.
    bool parse();
    // Called from a delegate method: stops parsing after the current event; parse() returns false.
    void abortParsing();
    // The first error met, with its line number, or empty.
    const std::string& error() const { return error_; }

private:
    struct Callbacks;
    friend struct Callbacks;

    void fail(const std::string& message);

    std::string document_;
    Delegate* delegate_ = nullptr;
    void* context_ = nullptr;  // the libxml2 parser context while parse() runs
    std::string error_;
    // The first error libxml2 raised outside the parser context (input encoding, I/O): kept until
    // the parse can stop safely, then reported as the parse's error.
    std::string inputError_;
};

}  // namespace fnd
