// Checks the XML shape measure against the parser it guards: each input is measured and then read
// by iksemel's SAX parser, counting what its events carry (attributes on each tag, elements, how
// deep open tags nest) up to where it stops. The parser never reports more than was measured, and
// a text that makes a whole tree has the very shape measured. A crash here is a text on which the
// measure and the parser read the syntax apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ParsedTreeShape.h"
#include "XMLParserEngin.h"
#include "XmlShape.h"

namespace {

// What the parser's tag events carry.
struct EventShape {
    XmlShape shape;
    std::size_t depth = 0;

    static int onTag(void* user, char*, char** attributes, int type)
    {
        auto* self = static_cast<EventShape*>(user);
        if (type == IKS_CLOSE) {
            if (self->depth > 0) --self->depth;
            return IKS_OK;
        }
        std::size_t count = 0;
        while (attributes != nullptr && attributes[2 * count] != nullptr && attributes[2 * count + 1] != nullptr) ++count;
        self->shape.mostAttributes = std::max(self->shape.mostAttributes, count);
        ++self->shape.elements;
        self->shape.deepestNesting = std::max(self->shape.deepestNesting, self->depth + 1);
        if (type == IKS_OPEN) ++self->depth;
        return IKS_OK;
    }
};

bool within(const XmlShape& seen, const XmlShape& measured)
{
    return seen.mostAttributes <= measured.mostAttributes && seen.deepestNesting <= measured.deepestNesting &&
           seen.elements <= measured.elements;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The parser is given text up to its first NUL, as the engine gives it.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const XmlShape measured = XmlShape::of(text);

    EventShape events;
    iksparser* parser = iks_sax_new(&events, EventShape::onTag, nullptr);
    if (parser == nullptr) return 0;
    iks_parse(parser, text.c_str(), text.size(), 1);
    iks_parser_delete(parser);
    if (!within(events.shape, measured)) std::abort();

    XMLParserEngin tree;
    tree.XMLInterLoad(text.c_str());
    tree.ParserL();
    if (tree.GetRootElement() == nullptr) return 0;
    XmlShape built;
    test_support::measureTree(tree.GetRootElement(), 1, built);
    // Attributes of one name are one node in the tree.
    if (built.elements != measured.elements || built.deepestNesting != measured.deepestNesting ||
        built.mostAttributes > measured.mostAttributes)
        std::abort();
    return 0;
}
