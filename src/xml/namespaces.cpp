#include "xml/namespaces.h"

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

// Ties a loose namespace of `element`, or of one of its attributes, to a declaration.
bool Tie(xmlNode* element, xmlNs*& ns) {
    if (!ns->href || IsPredefined(ns->href, ns->prefix) || DeclaresAsAttribute(element, ns->prefix))
        return true;
    xmlNs* inScope = DeclarationInScope(element, ns->prefix);
    // Within one tag a prefix has one meaning, and the element's own use of it comes first.
    if (inScope && (xmlStrEqual(inScope->href, ns->href) || inScope == element->ns)) {
        ns = inScope;
        return true;
    }
    xmlNs*& own = DeclarationOn(element, ns->prefix);
    if (!own)
        own = NewDeclaration(ns->href, ns->prefix);
    if (own)
        ns = own;
    return own != nullptr;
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
    if (own)
        element->ns = own;
    return own != nullptr;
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
