// libxml2's types in this library's terms, and the ways through its trees.
#pragma once

#include <memory>

#include <libxml/tree.h>

#include "foundation/buffer.h"

namespace tessel::xml {

using DocPtr = std::unique_ptr<xmlDoc, Calls<xmlFreeDoc>>;
// For a node that is being built, and that nothing else knows yet.
using NodePtr = std::unique_ptr<xmlNode, Calls<xmlFreeNode>>;

inline const xmlChar* ToXml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

inline const char* FromXml(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// Documents, attributes and entities begin with the same fields as a node, up to `doc`; an
// attribute shares `ns` too.
inline xmlNode* AsNode(xmlDoc* document) {
    return reinterpret_cast<xmlNode*>(document);
}

inline xmlNode* AsNode(xmlAttr* attribute) {
    return reinterpret_cast<xmlNode*>(attribute);
}

inline xmlNode* AsNode(xmlEntity* entity) {
    return reinterpret_cast<xmlNode*>(entity);
}

inline bool IsElement(const xmlNode* node) {
    return node && node->type == XML_ELEMENT_NODE;
}

// An element that the caller turned into text has the type of a text node and this in `extra`. It
// keeps its name, namespaces, attributes and children, where libxml2 does not expect them.
constexpr unsigned short kTurnedToText = 1;

inline bool IsTurnedToText(const xmlNode* node) {
    return node && node->type == XML_TEXT_NODE && node->extra == kTurnedToText;
}

inline bool IsOrWasElement(const xmlNode* node) {
    return IsElement(node) || IsTurnedToText(node);
}

// The node that follows `node` and its descendants in document order; null when that leaves `top`.
inline xmlNode* NextOutside(const xmlNode* node, const xmlNode* top) {
    while (node != top && !node->next)
        node = node->parent;
    return node == top ? nullptr : node->next;
}

// The node after `node` in document order; null when that leaves `top`. It enters neither the DTD
// nor entities, and needs no stack however deep the tree is.
inline xmlNode* Next(const xmlNode* node, const xmlNode* top) {
    const bool enters = IsOrWasElement(node) || node->type == XML_DOCUMENT_NODE;
    return enters && node->children ? node->children : NextOutside(node, top);
}

inline xmlAttr* FirstAttribute(const xmlNode* node) {
    return IsOrWasElement(node) ? node->properties : nullptr;
}

}  // namespace tessel::xml
