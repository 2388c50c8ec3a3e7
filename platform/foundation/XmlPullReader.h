#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

// A forgiving pull reader over a document held in memory, for small XML files and for XML blocks
// cut out of HTML pages. It never fails: markup it cannot make sense of is read as text or skipped,
// and a construct left open at the end of the input ends the document.
//
// - Text and attribute values have the five predefined entities (&lt; &gt; &amp; &quot; &apos;) and
//   numeric character references (&#60; &#x3C;) decoded; other "&" sequences stay as written.
//   CDATA sections, comments and other markup come unchanged.
// - A text node made only of white space (space, tab, CR, LF) is reported only when it is at least
//   3 bytes long; shorter white-space runs between tags are skipped.
// - An element written "<a/>" is reported once, as an element with isEmptyElement(); no end node
//   follows it.
// - "<" that cannot start markup (followed by a blank, a digit, ...) is part of the text.
// - Bytes are passed through unchanged (no character-set conversion); a leading UTF-8 byte-order
//   mark is skipped.
class XmlPullReader {
public:
    enum class NodeType {
        None,        // before the first read() and after the end
        Element,     // <name attr="value"> or <name/>
        ElementEnd,  // </name>
        Text,
        CData,       // <![CDATA[...]]>
        Comment,     // <!--...-->
        Unknown,     // <?...?> declarations and processing instructions, <!DOCTYPE ...>
    };

    // The file-reading interface the reader pulls its input through (an adapter over a memory
    // buffer, a file, ...). The reader asks for size() and then read()s that many bytes.
    class ReadCallback {
    public:
        virtual ~ReadCallback() = default;
        // Copies up to `sizeToRead` bytes to `buffer`; returns how many were copied.
        virtual int read(void* buffer, int sizeToRead) = 0;
        virtual int size() = 0;
    };

    explicit XmlPullReader(std::string_view document);
    explicit XmlPullReader(ReadCallback& source);

    // Moves to the next node; false at the end of the document.
    bool read();

    NodeType nodeType() const { return type_; }
    // The name of an element or element end; empty for other nodes.
    const std::string& nodeName() const { return name_; }
    // The text of a text, CDATA, comment or unknown node; empty for elements.
    const std::string& nodeData() const { return data_; }
    bool isEmptyElement() const { return empty_; }

    // The attributes of the current element, in document order.
    std::size_t attributeCount() const { return attributes_.size(); }
    // Name and value by index; empty text for an index out of range.
    const std::string& attributeName(std::size_t index) const;
    const std::string& attributeValue(std::size_t index) const;
    // The value of the first attribute with that name (compared exactly), or nothing.
    std::optional<std::string> attribute(std::string_view name) const;
    // The same, with empty text when the attribute is missing.
    std::string attributeOrEmpty(std::string_view name) const;

private:
    void clearNode(NodeType type);
    bool startsMarkup(std::size_t at) const;
    std::size_t nextMarkup(std::size_t from) const;
    bool readMarkup();
    bool readElement();
    bool readDelimited(std::size_t bodyStart, std::string_view terminator, NodeType type);
    bool readDeclaration();

    std::string document_;
    std::size_t position_ = 0;

    NodeType type_ = NodeType::None;
    std::string name_;
    std::string data_;
    bool empty_ = false;
    std::vector<std::pair<std::string, std::string>> attributes_;
};

}  // namespace fnd
