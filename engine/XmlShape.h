#pragma once

#include <cstddef>
#include <string_view>

// The shape of the tree XMLParserEngin builds from a text, measured without building it: the
// most attributes one element carries, how deep elements nest and how many there are. A reader
// that bounds these before it parses bounds what the parse costs: iksemel grows an element's
// attribute array a few slots at a time and the tree searches an element's attributes at every
// insert, so one element of many attributes costs time by the square of their number, and every
// element costs a node.
//
// One pass over the text, a constant cost a byte, reading it exactly as iksemel's SAX parser
// does: a tag's attribute values are quoted and may hold '<', '>', '/' or '=', comments run to
// "-->", CDATA sections to "]]>", processing instructions and other markup ("<!DOCTYPE ...") to
// the first '>', an entity reference to its ';' (the parser takes at most seven characters for
// one), and the bytes of UTF-8 sequences are passed over in every context. Where the parser
// stops at a fault the measure stops too, with what came before measured, so no text yields a
// tree larger than its shape says. An element counts once its tag ends, as its node is made then;
// attributes count as they are read, as the parser gathers them before the tag ends. The text
// ends at its first NUL, as the parser's does.
struct XmlShape {
    std::size_t mostAttributes = 0;  // on one element
    std::size_t deepestNesting = 0;  // 1 for a root alone
    std::size_t elements = 0;

    static XmlShape of(std::string_view text);
};
