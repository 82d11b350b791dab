/*
 * Moves, frees and rewrites parts of libxml2 trees while handles, namespaces and stores stay in
 * step. Uproot() first lets MakeSelfContained() and PrepareNamespaces() do what can fail, then
 * unlinks the tree, and Rehome() switches its pointers and handle counts. FreeTree() clears
 * handles and turns converted elements back before libxml2 frees the nodes. Changes of content
 * build the new text or nodes before they touch the old ones, so that running out of memory loses
 * nothing.
 */
#include "xml/tree.h"

#include <utility>

#include <libxml/entities.h>

#include "xml/allocation.h"
#include "xml/text.h"

namespace tessel::xml {
namespace {

// Visits a node, its attributes and the fragments of their values, until `visit` returns false.
bool ForEachPart(xmlNode* node, auto visit) {
    if (!visit(node))
        return false;
    for (xmlAttr* attribute = FirstAttribute(node); attribute; attribute = attribute->next) {
        if (!visit(AsNode(attribute)))
            return false;
        // The fragments are looked up only after the attribute was visited, so a visitor may
        // replace them: when MakeSelfContained() flattens an attribute, this loop sees the new
        // text.
        for (xmlNode* fragment = attribute->children; fragment; fragment = fragment->next) {
            if (!visit(fragment))
                return false;
        }
    }
    return true;
}

void ClearHandles(const xmlNode* node) {
    // Reads the head of the list anew each time, so the loop ends only because Clear() takes the
    // handle off the node.
    while (Handle* handle = Handle::FirstOn(node))
        handle->Clear();
}

void RestoreElementType(xmlNode* text) {
    xmlFree(std::exchange(text->content, nullptr));
    text->type = XML_ELEMENT_NODE;
    text->extra = 0;
}

void PrepareForFreeing(xmlNode* top) {
    for (xmlNode* node = top; node; node = Next(node, top)) {
        ClearHandles(node);
        for (xmlAttr* attribute = FirstAttribute(node); attribute; attribute = attribute->next)
            ClearHandles(AsNode(attribute));
        // xmlFreeNode() frees the attributes and namespace declarations of elements, not of text
        // nodes, so a converted element must get its type back first.
        if (IsTurnedToText(node))
            RestoreElementType(node);
    }
}

// Whether a node is in a namespace that may be declared elsewhere.
bool BorrowsNamespace(const xmlNode* node) {
    if (node->type == XML_ATTRIBUTE_NODE)
        return node->ns != nullptr;
    return IsOrWasElement(node) && node->ns && node->ns != node->nsDef;
}

// Replaces a text from the document's dictionary by a copy of its own.
template <class Char>
bool OwnText(const xmlDoc* document, Char*& text) {
    // The result is -1 without a dictionary or a text, and 0 for a string from elsewhere; neither
    // needs a copy.
    if (xmlDictOwns(document->dict, text) != 1)
        return true;
    TextPtr copy = CopyText(text);
    if (!copy)
        return false;
    text = copy.release();
    return true;
}

// Frees a tree from its document's entities and dictionary, without changing what it means.
bool MakeSelfContained(xmlNode* top) {
    const auto ownTexts = [](xmlNode* part) {
        // An xmlAttr has no `content`: the field of that name in xmlNode lies over other data
        // there, so it must not be touched.
        if (part->type == XML_ATTRIBUTE_NODE)
            return OwnText(part->doc, part->name) &&
                   FlattenAttribute(reinterpret_cast<xmlAttr*>(part));
        return OwnText(part->doc, part->name) && OwnText(part->doc, part->content);
    };
    for (xmlNode* node = top; node;) {
        const bool isReference = node->type == XML_ENTITY_REF_NODE;
        if (!(isReference ? CopyEntityAfter(node) : ForEachPart(node, ownTexts)))
            return false;
        // Next() needs the links of the reference, so the walk moves on before it is freed. The
        // copies follow it directly and are walked in turn, with any references among them.
        xmlNode* done = std::exchange(node, Next(node, top));
        if (isReference)
            FreeTree(done);
    }
    return true;
}

// Notes, in the `_private` of each namespace that the tree borrows, its loose twin in `target`.
bool PrepareNamespaces(xmlNode* top, Store& target) {
    const xmlNs* latest = nullptr;
    const auto prepare = [&](xmlNode* part) {
        if (!BorrowsNamespace(part) || part->ns == latest)
            return true;
        latest = part->ns;
        part->ns->_private = target.Loosen(*part->ns);
        return part->ns->_private != nullptr;
    };
    for (xmlNode* node = top; node; node = Next(node, top)) {
        if (!ForEachPart(node, prepare))
            return false;
    }
    return true;
}

// The half of a move that cannot fail.
void Rehome(xmlNode* top, Store& target) {
    // Keeps the source alive while its count drops with each handle that moves.
    const Store::Ptr source = Store::Of(top).Share();
    target.hasTurnedText |= source->hasTurnedText;
    const auto rehome = [&](xmlNode* part) {
        if (BorrowsNamespace(part))
            part->ns = static_cast<xmlNs*>(part->ns->_private);
        for (const Handle* handle = Handle::FirstOn(part); handle; handle = handle->NextOnNode()) {
            // Retaining first keeps the count from dipping when source and target are the same
            // store.
            target.Retain();
            source->Release();
        }
        part->doc = target.Document();
        return true;
    };
    for (xmlNode* node = top; node; node = Next(node, top))
        ForEachPart(node, rehome);
}

bool HasElementChild(const xmlNode* parent) {
    const xmlNode* child = parent->children;
    while (child && !IsOrWasElement(child))
        child = child->next;
    return child != nullptr;
}

}  // namespace

void Link(xmlNode* node, xmlNode* parent, xmlNode* next) {
    // Both references name slots to be overwritten, and the second is found through the old value
    // of the first. To put N between A and B, they are B's `prev` and A's `next`; in an empty
    // parent, its `last` and `children`.
    xmlNode*& beforeNext = next ? next->prev : parent->last;
    xmlNode*& afterPrevious = beforeNext ? beforeNext->next : parent->children;
    node->parent = parent;
    node->prev = std::exchange(beforeNext, node);
    node->next = std::exchange(afterPrevious, node);
}

bool Uproot(xmlNode* top, Store& target) {
    const bool changesStore = &Store::Of(top) != &target;
    if (!changesStore && !top->parent)
        return true;
    // Within one store the dictionary and entities stay in reach, so only namespaces need care.
    // They come second because copied entity content may borrow some too.
    if ((changesStore && !MakeSelfContained(top)) || !PrepareNamespaces(top, target))
        return false;
    xmlUnlinkNode(top);
    Rehome(top, target);
    return true;
}

void FreeTree(xmlNode* top) {
    // The last handle may go before the nodes, which still need the dictionary.
    const Store::Ptr store = Store::Of(top).Share();
    xmlUnlinkNode(top);
    // A document that is being deleted is seldom in need of this further pass over all its nodes.
    if (!store->HasOnlyDocumentHandle() || store->hasTurnedText)
        PrepareForFreeing(top);
    xmlFreeNode(top);
}

void FreeChildren(xmlNode* parent) {
    for (xmlNode* next = parent->children; next;) {
        xmlNode* child = std::exchange(next, next->next);
        if (child->type != XML_DTD_NODE)
            FreeTree(child);
    }
}

bool ReplaceContent(xmlNode* node, const char* text) {
    TextPtr content = LegalText(text);
    if (!content)
        return false;

    NodePtr child;
    if (IsTurnedToText(node)) {
        xmlFree(std::exchange(node->content, content.release()));
    } else if (*content != 0 || node->type == XML_ATTRIBUTE_NODE) {
        child = MakeWhole<NodePtr>([&] { return xmlNewDocText(node->doc, nullptr); });
        if (!child)
            return false;
        child->content = content.release();
    }
    // Comes after all that can fail, and before the new child is linked, which would otherwise be
    // freed as well.
    FreeChildren(node);
    if (child)
        Link(child.release(), node);
    return true;
}

bool CopyEntityAfter(xmlNode* reference) {
    const xmlEntity* entity = xmlGetDocEntity(reference->doc, reference->name);
    if (!entity || !entity->children)
        return true;
    auto copies = MakeWhole<std::unique_ptr<xmlNode, Calls<xmlFreeNodeList>>>(
        [&] { return xmlDocCopyNodeList(reference->doc, entity->children); });
    if (!copies)
        return false;
    // Each copy goes before this same node, which keeps their order: for content a, b and a
    // reference R before X, the list becomes R a X, then R a b X.
    xmlNode* next = reference->next;
    for (xmlNode* copy = copies.release(); copy;)
        Link(std::exchange(copy, copy->next), reference->parent, next);
    return true;
}

bool FlattenAttribute(xmlAttr* attribute) {
    const xmlNode* fragment = attribute->children;
    while (fragment && fragment->type != XML_ENTITY_REF_NODE)
        fragment = fragment->next;
    if (!fragment)
        return true;
    const auto text = TextOf(AsNode(attribute));
    return text && ReplaceContent(AsNode(attribute), *text);
}

void TurnToText(xmlNode* element) {
    const auto text = TextOf(element);
    TextPtr content = text ? CopyText(ToXml(*text)) : nullptr;
    if (!content)
        return;
    // Children stay only if there is an element among them, to be there again after
    // TurnToElement(); otherwise `content` alone carries the text.
    if (!HasElementChild(element))
        FreeChildren(element);
    element->content = content.release();
    element->type = XML_TEXT_NODE;
    element->extra = kTurnedToText;
    Store::Of(element).hasTurnedText = true;
}

void TurnToElement(xmlNode* text) {
    // Children that were kept still hold the text.
    if (!text->children && *text->content != 0) {
        // Made before the type is restored, because that frees the `content` it is copied from.
        auto child = MakeWhole<NodePtr>([&] { return xmlNewDocText(text->doc, text->content); });
        if (!child)
            return;
        Link(child.release(), text);
    }
    RestoreElementType(text);
}

}  // namespace tessel::xml
