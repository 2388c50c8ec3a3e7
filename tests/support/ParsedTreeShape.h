#pragma once

#include <algorithm>
#include <cstddef>

#include "XMLParserEngin.h"
#include "XmlShape.h"

namespace test_support {

// The shape of a parsed tree, from its nodes: ELEMENT stands at DEPTH, and SHAPE takes in it and
// everything under it.
inline void measureTree(NBElement element, std::size_t depth, XmlShape& shape)
{
    ++shape.elements;
    shape.deepestNesting = std::max(shape.deepestNesting, depth);
    std::size_t attributes = 0;
    for (iks* attribute = iks_attrib(element); attribute != nullptr; attribute = iks_next(attribute)) ++attributes;
    shape.mostAttributes = std::max(shape.mostAttributes, attributes);
    for (NBElement child = XMLParserEngin::FirstChildElement(element); child != nullptr;
         child = XMLParserEngin::GetNextElement(child))
        measureTree(child, depth + 1, shape);
}

}  // namespace test_support
