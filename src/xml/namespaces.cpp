#include "xml/namespaces.h"

#include <utility>

#include "xml/allocation.h"
#include "xml/text.h"

namespace tessel::xml {
namespace {

// The link to an element's own declaration of `prefix`, or the null at the end of its declarations.
xmlNs*& DeclarationOn(xmlNode* element, const xmlChar* prefix) {
    xmlNs** link = &element->nsDef;
    while (*link && !xmlStrEqual((*link)->prefix, prefix))
        link = &(*link)->next;
    return *link;
}

xmlNs* DeclarationInScope(xmlNode* element, const xmlChar* prefix) {
    for (; IsOrWasElement(element); element = element->parent) {
        if (xmlNs* declared = DeclarationOn(element, prefix); declared && declared->href)
            return declared;
    }
    return nullptr;
}

// Every document knows this one without a declaration.
bool IsPredefined(const xmlChar* href, const xmlChar* prefix) {
    return xmlStrEqual(prefix, ToXml("xml")) && xmlStrEqual(href, XML_XML_NAMESPACE);
}

// Callers also write declarations as plain attributes, which a real one would then repeat.
bool DeclaresAsAttribute(const xmlNode* element, const xmlChar* prefix) {
    const xmlChar* xmlns = ToXml("xmlns");
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (prefix ? xmlStrQEqual(xmlns, prefix, attribute->name)
                   : xmlStrEqual(xmlns, attribute->name))
            return true;
    }
    return false;
}

xmlNs* NewDeclaration(const xmlChar* href, const xmlChar* prefix) {
    using NsPtr = std::unique_ptr<xmlNs, Calls<xmlFreeNs>>;
    return MakeWhole<NsPtr>([&] { return xmlNewNs(nullptr, href, prefix); }).release();
}

// A prefix like `prefix` that means nothing at `element`, for a namespace that may not have that
// one there. Empty when memory runs out.
CCA_String FreshPrefix(xmlNode* element, const xmlChar* prefix) {
    const char* base = prefix ? FromXml(prefix) : "ns";
    CCA_String fresh;
    for (int number = 1;; ++number) {
        fresh.Format("%s%d", base, number);
        if (fresh.IsEmpty())
            return fresh;
        if (!DeclarationOn(element, ToXml(fresh)) && !DeclarationInScope(element, ToXml(fresh)))
            return fresh;
    }
}

// Ties a loose namespace of `element`, or of one of its attributes, to a declaration.
bool Tie(xmlNode* element, xmlNs*& ns) {
    if (!ns->href || IsPredefined(ns->href, ns->prefix) || DeclaresAsAttribute(element, ns->prefix))
        return true;
    xmlNs* inScope = DeclarationInScope(element, ns->prefix);
    if (inScope && xmlStrEqual(inScope->href, ns->href)) {
        ns = inScope;
        return true;
    }
    // Within one tag a prefix has one meaning. When the element's own use of it, or its own
    // declaration, gives it another, this namespace is declared under a prefix of its own.
    xmlNs*& own = DeclarationOn(element, ns->prefix);
    const bool isTaken = own || (inScope && inScope == element->ns && &ns != &element->ns);
    if (!isTaken) {
        own = NewDeclaration(ns->href, ns->prefix);
        if (own)
            ns = own;
        return own != nullptr;
    }
    const CCA_String prefix = FreshPrefix(element, ns->prefix);
    xmlNs* fresh = prefix.IsEmpty() ? nullptr : NewDeclaration(ns->href, ToXml(prefix));
    if (!fresh)
        return false;
    xmlNs** last = &element->nsDef;
    while (*last)
        last = &(*last)->next;
    *last = fresh;
    ns = fresh;
    return true;
}

// Whether `ns` is declared on `node` or on an ancestor of it below `top`, or on `top`.
bool IsDeclaredWithin(const xmlNode* node, const xmlNode* top, const xmlNs* ns) {
    for (;; node = node->parent) {
        for (const xmlNs* declared = node->nsDef; declared; declared = declared->next) {
            if (declared == ns)
                return true;
        }
        if (node == top)
            return false;
    }
}

// A new declaration of a prefix on `top` hides any other that its tree used, so each such use is
// loosened, to be declared again when the tree is saved.
bool LoosenHiddenUses(xmlNode* top, const xmlNs* declared) {
    Store& store = Store::Of(top);
    const auto loosen = [&](const xmlNode* node, xmlNs*& ns) {
        if (!ns || ns == declared || store.IsLoose(ns) ||
            !xmlStrEqual(ns->prefix, declared->prefix) || IsDeclaredWithin(node, top, ns))
            return true;
        xmlNs* loose = store.Loosen(*ns);
        if (loose)
            ns = loose;
        return loose != nullptr;
    };
    for (xmlNode* node = top; node; node = Next(node, top)) {
        if (!IsOrWasElement(node))
            continue;
        if (!loosen(node, node->ns))
            return false;
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            if (!loosen(node, attribute->ns))
                return false;
        }
    }
    return true;
}

}  // namespace

bool EnterNewNamespace(xmlNode* element, const char* givenHref, const char* givenPrefix) {
    TextPtr hrefCopy;
    TextPtr prefixCopy;
    const char* href = WellFormed(givenHref, hrefCopy);
    const char* prefix = WellFormed(givenPrefix, prefixCopy);
    if ((givenHref && !href) || (givenPrefix && !prefix))
        return false;
    const xmlChar* name = prefix && *prefix != 0 ? ToXml(prefix) : nullptr;
    // Such a prefix would be saved without a declaration, and be lost on reading.
    if (!href || (name && *href == 0))
        return false;
    xmlNs*& own = DeclarationOn(element, name);
    if (own || IsPredefined(ToXml(href), name))
        return true;
    own = NewDeclaration(ToXml(href), name);
    if (!own)
        return false;
    // What cannot be loosened keeps its place, and the new namespace goes.
    if (!LoosenHiddenUses(element, own)) {
        xmlFreeNs(std::exchange(own, nullptr));
        return false;
    }
    element->ns = own;
    return true;
}

bool DeclareLooseNamespaces(const Store& store) {
    if (!store.HasLooseNamespaces())
        return true;
    xmlNode* top = AsNode(store.Document());
    for (xmlNode* node = top; node; node = Next(node, top)) {
        if (!IsElement(node))
            continue;
        if (store.IsLoose(node->ns) && !Tie(node, node->ns))
            return false;
        for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            if (store.IsLoose(attribute->ns) && !Tie(node, attribute->ns))
                return false;
        }
    }
    return true;
}

}  // namespace tessel::xml
