#include "XmlSaxParser.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace fnd {

void XmlSaxParser::Delegate::didStartElement(XmlSaxParser&, const std::string&, const Attributes&) {}
void XmlSaxParser::Delegate::didEndElement(XmlSaxParser&, const std::string&) {}
void XmlSaxParser::Delegate::foundCharacters(XmlSaxParser&, const std::string&) {}
void XmlSaxParser::Delegate::foundCDATA(XmlSaxParser& parser, const std::string& text) {
    foundCharacters(parser, text);
}
void XmlSaxParser::Delegate::parseErrorOccurred(XmlSaxParser&, const std::string&) {}

namespace {

std::string text(const xmlChar* value) { return value == nullptr ? std::string() : reinterpret_cast<const char*>(value); }

std::string qualifiedName(const xmlChar* prefix, const xmlChar* localName) {
    return prefix == nullptr ? text(localName) : text(prefix) + ":" + text(localName);
}

}  // namespace

// The libxml2 callbacks. Each gets the parser context, whose _private points at the XmlSaxParser.
struct XmlSaxParser::Callbacks {
    static XmlSaxParser& parserOf(void* context) {
        return *static_cast<XmlSaxParser*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int,
                             const xmlChar** attributes) {
        XmlSaxParser& parser = parserOf(context);
        if (parser.delegate_ == nullptr) {
            return;
        }
        Attributes list;
        for (int i = 0; i < namespaceCount; ++i) {
            const xmlChar* namespacePrefix = namespaces[2 * i];
            list.emplace_back(namespacePrefix == nullptr ? "xmlns" : "xmlns:" + text(namespacePrefix),
                              text(namespaces[2 * i + 1]));
        }
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;  // local name, prefix, URI, value, value end
            list.emplace_back(qualifiedName(attribute[1], attribute[0]),
                              std::string(reinterpret_cast<const char*>(attribute[3]),
                                          static_cast<std::size_t>(attribute[4] - attribute[3])));
        }
        parser.delegate_->didStartElement(parser, qualifiedName(prefix, localName), list);
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*) {
        XmlSaxParser& parser = parserOf(context);
        if (parser.delegate_ != nullptr) {
            parser.delegate_->didEndElement(parser, qualifiedName(prefix, localName));
        }
    }

    static void characters(void* context, const xmlChar* characters, int length) {
        XmlSaxParser& parser = parserOf(context);
        if (parser.delegate_ != nullptr) {
            parser.delegate_->foundCharacters(
                parser, std::string(reinterpret_cast<const char*>(characters), static_cast<std::size_t>(length)));
        }
    }

    static void cdata(void* context, const xmlChar* characters, int length) {
        XmlSaxParser& parser = parserOf(context);
        if (parser.delegate_ != nullptr) {
            parser.delegate_->foundCDATA(
                parser, std::string(reinterpret_cast<const char*>(characters), static_cast<std::size_t>(length)));
        }
    }

    // Internal entities are kept (through libxml2's own handler); external ones stop the parse.
    static void entityDeclaration(void* context, const xmlChar* name, int type, const xmlChar* publicId,
                                  const xmlChar* systemId, xmlChar* content) {
        if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY || type == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
            type == XML_EXTERNAL_PARAMETER_ENTITY || systemId != nullptr || publicId != nullptr) {
            parserOf(context).fail("external entity \"" + text(name) + "\" refused");
            return;
        }
        xmlSAX2EntityDecl(context, name, type, publicId, systemId, content);
    }

    static xmlParserInputPtr refuseExternalInput(void*, const xmlChar*, const xmlChar*) { return nullptr; }

    static void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

    static std::string messageOf(const xmlError& error) {
        std::string message = error.message == nullptr ? "XML error" : error.message;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
            message.pop_back();
        }
        return message;
    }

    static void error(void* context, xmlErrorPtr error) {
        if (error == nullptr || error->level == XML_ERR_WARNING) {
            return;
        }
        XmlSaxParser& parser = parserOf(context);
        parser.fail(parser.inputError_.empty() ? messageOf(*error) + " (line " + std::to_string(error->line) + ")"
                                               : parser.inputError_);
    }

    // Raised from inside libxml2's input layer, which goes on using its buffers after the call:
    // the parser must not be stopped here, so the error is only kept.
    static void inputError(void* context, xmlErrorPtr error) {
        if (error == nullptr || error->level == XML_ERR_WARNING) {
            return;
        }
        XmlSaxParser& parser = parserOf(context);
        if (parser.inputError_.empty()) parser.inputError_ = messageOf(*error);
    }
};

namespace {

// Sets the calling thread's libxml2 structured error handler for its lifetime, then restores the
// one before.
class ThreadErrorHandler {
public:
    ThreadErrorHandler(void* context, xmlStructuredErrorFunc handler)
        : previousHandler_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(context, handler);
    }
    ~ThreadErrorHandler() { xmlSetStructuredErrorFunc(previousContext_, previousHandler_); }
    ThreadErrorHandler(const ThreadErrorHandler&) = delete;
    ThreadErrorHandler& operator=(const ThreadErrorHandler&) = delete;

private:
    xmlStructuredErrorFunc previousHandler_;
    void* previousContext_;
};

}  // namespace

XmlSaxParser::XmlSaxParser(std::string document) : document_(std::move(document)) {}

XmlSaxParser::~XmlSaxParser() = default;

void XmlSaxParser::fail(const std::string& message) {
    if (!error_.empty()) {
        return;
    }
    error_ = message;
    if (context_ != nullptr) {
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
    }
    if (delegate_ != nullptr) {
        delegate_->parseErrorOccurred(*this, error_);
    }
}

void XmlSaxParser::abortParsing() {
    if (context_ != nullptr && error_.empty()) {
        error_ = "parsing aborted";
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
    }
}

bool XmlSaxParser::parse() {
    static std::once_flag initialised;
    std::call_once(initialised, xmlInitParser);
    error_.clear();
    inputError_.clear();

    xmlSAXHandler handler{};
    xmlSAXVersion(&handler, 2);
    handler.startElementNs = Callbacks::startElement;
    handler.endElementNs = Callbacks::endElement;
    handler.characters = Callbacks::characters;
    handler.ignorableWhitespace = Callbacks::characters;
    handler.cdataBlock = Callbacks::cdata;
    handler.entityDecl = Callbacks::entityDeclaration;
    handler.resolveEntity = Callbacks::refuseExternalInput;
    handler.externalSubset = Callbacks::ignoreExternalSubset;
    handler.comment = nullptr;
    handler.processingInstruction = nullptr;
    handler.reference = nullptr;
    handler.warning = nullptr;
    handler.error = nullptr;
    handler.fatalError = nullptr;
    handler.serror = Callbacks::error;

    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    if (context == nullptr) {
        error_ = "cannot create an XML parser";
        return false;
    }
    context->_private = this;
    context_ = context;
    // libxml2 raises input-encoding and I/O errors without the parser's context, through the
    // thread's structured error handler (printing them to standard error when there is none);
    // while this parse runs that handler is ours, so they fail the parse instead.
    const ThreadErrorHandler threadHandler(context, Callbacks::inputError);
    // NOENT replaces internal entities in text and attributes; nothing external is ever loaded.
    xmlCtxtUseOptions(context, XML_PARSE_NOENT | XML_PARSE_NONET);

    constexpr std::size_t kChunk = 1 << 20;
    std::size_t offset = 0;
    do {
        std::size_t length = std::min(kChunk, document_.size() - offset);
        bool last = offset + length == document_.size();
        xmlParseChunk(context, document_.data() + offset, static_cast<int>(length), last ? 1 : 0);
        offset += length;
    } while (offset < document_.size() && error_.empty());

    bool wellFormed = context->wellFormed != 0;
    if ((!wellFormed || !inputError_.empty()) && error_.empty()) {
        fail(inputError_.empty() ? "the document is not well-formed" : inputError_);
    }
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(context);
    context_ = nullptr;
    return error_.empty();
}

}  // namespace fnd
