// Changes to the shape of a tree. libxml2's own functions for this merge text nodes, free what they
// are given and leave pointers into the old place, so these take their place.
#pragma once

#include "xml/store.h"

namespace tessel::xml {

// Puts a node that has no parent into a parent of the same store: before `next`, or last for null.
void Link(xmlNode* node, xmlNode* parent, xmlNode* next = nullptr);

// Takes `top` from its parent, if any, and makes its tree part of `target`, with nothing left that
// points to where it was. When memory runs out it stays in place and means what it did.
[[nodiscard]] bool Uproot(xmlNode* top, Store& target);

// Takes a node or an attribute from its parent and frees it, and clears every handle on what goes.
void FreeTree(xmlNode* top);
// The same for all children but a document's DTD, which detached nodes may still need.
void FreeChildren(xmlNode* parent);

// Replaces the children of an element or attribute, or the text of an element turned to text.
// Nothing changes when memory runs out.
[[nodiscard]] bool ReplaceContent(xmlNode* node, const char* text);
// Puts a copy of the entity's content after a reference to it.
[[nodiscard]] bool CopyEntityAfter(xmlNode* reference);
// Replaces the entity references in an attribute's value by their text.
[[nodiscard]] bool FlattenAttribute(xmlAttr* attribute);

// Turn an element into text and back. Nothing changes when memory runs out.
void TurnToText(xmlNode* element);
void TurnToElement(xmlNode* text);

}  // namespace tessel::xml
