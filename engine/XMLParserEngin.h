#pragma once

#include <memory>

#include <iksemel.h>

// A node of a parsed XML tree (iksemel's).
using NBElement = iks*;

// The engine's XML tree: loads a text or a file, parses it with iksemel's tree builder and answers
// walking questions. Texts returned point into the tree and stay valid until the tree goes
// (Reuse, the next parse or destruction).
class XMLParserEngin {
public:
    XMLParserEngin();
    virtual ~XMLParserEngin();
    XMLParserEngin(const XMLParserEngin&) = delete;
    XMLParserEngin& operator=(const XMLParserEngin&) = delete;

    void ConstructL();

    // Keeps a copy of the NUL-terminated text for the next parse; true.
    bool XMLInterLoad(const char* text);
    // Keeps the whole file for the next parse; false when it cannot be read.
    bool XMLFileLoad(const char* path);
    // Parses the loaded text with iksemel into the tree (replacing an earlier tree) and drops the
    // text; iksemel's error code, 0 when the text parsed. A failed parse, an unfinished document
    // or a second root element leaves no root.
    int ParserL();

    NBElement GetRootElement() const;
    static const char* GetElementID(NBElement node);
    static ikstype GetType(NBElement node);
    static NBElement FirstChildElement(NBElement node);
    static NBElement GetNextElement(NBElement node);
    static NBElement FindChildElement(NBElement node, const char* name);
    // The text of the node's first child element named `name`; none when missing or empty.
    static const char* GetData(NBElement node, const char* name);
    static const char* GetAttriute(NBElement node, const char* name);
    // The text of the node's first child; none when it has none.
    static const char* GetElementText(NBElement node);
    // The node written back as XML text, kept with the tree.
    static const char* GetRawData(NBElement node);

    // Writes the whole tree as XML text; 0 on success, -1 when there is no tree or the file
    // cannot be written.
    int SaveToFile(const char* path) const;
    // Drops the tree and the loaded text.
    void Reuse();

private:
    struct TreeDeleter {
        void operator()(iks* node) const;
    };

    std::unique_ptr<char[]> iXMLData;
    std::unique_ptr<iks, TreeDeleter> iRoot;
};
