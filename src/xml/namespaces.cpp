#include "xml/namespaces.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "xml/allocation.h"
#include "xml/text.h"

namespace tessel::xml {
namespace {

constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// The link to an element's own declaration of `prefix`, or the null at the end of its declarations.
xmlNs*& DeclarationOn(xmlNode* element, const xmlChar* prefix) {
    xmlNs** link = &element->nsDef;
    while (*link && !xmlStrEqual((*link)->prefix, prefix))
        link = &(*link)->next;
    return *link;
}

// Every document knows this one without a declaration.
bool IsPredefined(const xmlChar* href, const xmlChar* prefix) {
    return xmlStrEqual(prefix, ToXml("xml")) && xmlStrEqual(href, XML_XML_NAMESPACE);
}

// Whether Namespaces in XML lets `prefix`, or the default for null, be declared to mean `href`:
// only the default may be left empty, xml means its own namespace and nothing else does, and the
// prefix xmlns and its namespace are never declared. libxml2 saves a URI as it is, so one with a
// less-than sign, an ampersand or a control character would be read as an error or a space.
bool MayDeclare(const xmlChar* href, const xmlChar* prefix) {
    if (prefix &&
        (*prefix == 0 || std::strchr(FromXml(prefix), ':') || xmlStrEqual(prefix, ToXml("xmlns"))))
        return false;
    for (const xmlChar* c = href; *c != 0; ++c) {
        if (*c < ' ' || *c == '<' || *c == '&')
            return false;
    }
    if (xmlStrEqual(href, ToXml(kXmlnsNamespace)))
        return false;
    if (xmlStrEqual(href, XML_XML_NAMESPACE) != xmlStrEqual(prefix, ToXml("xml")))
        return false;
    return !prefix || *href != 0;
}

xmlNs* NewDeclaration(const xmlChar* href, const xmlChar* prefix) {
    using NsPtr = std::unique_ptr<xmlNs, Calls<xmlFreeNs>>;
    return MakeWhole<NsPtr>([&] { return xmlNewNs(nullptr, href, prefix); }).release();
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

// Loosens each use of a namespace in `top`'s tree that `isHidden` picks, so that it keeps its
// meaning, to be declared again when the tree is saved.
bool LoosenUses(xmlNode* top, auto isHidden) {
    Store& store = Store::Of(top);
    const auto loosen = [&](const xmlNode* node, xmlNs*& ns) {
        if (!ns || store.IsLoose(ns) || !isHidden(node, ns))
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

// A new declaration of a prefix on `top` hides any other that its tree used.
bool LoosenHiddenUses(xmlNode* top, const xmlNs* declared) {
    return LoosenUses(top, [&](const xmlNode* node, const xmlNs* ns) {
        return ns != declared && xmlStrEqual(ns->prefix, declared->prefix) &&
               !IsDeclaredWithin(node, top, ns);
    });
}

// Adds a declaration at the end of the element's own; what it would hide keeps its meaning.
bool AddDeclaration(xmlNode* element, const xmlChar* href, const xmlChar* prefix) {
    xmlNs*& own = DeclarationOn(element, prefix);
    own = NewDeclaration(href, prefix);
    if (!own)
        return false;
    // What cannot be loosened keeps its place, and the new namespace goes.
    if (!LoosenHiddenUses(element, own)) {
        xmlFreeNs(std::exchange(own, nullptr));
        return false;
    }
    return true;
}

bool HasPrefixedName(const xmlNode* element) {
    return std::strchr(FromXml(element->name), ':') != nullptr;
}

// Whether a name stored whole, without a namespace, starts with `prefix` and a colon.
bool StartsWithPrefix(const xmlChar* name, const xmlChar* prefix) {
    const std::size_t length = prefix ? std::strlen(FromXml(prefix)) : 0;
    return length > 0 && xmlStrncmp(name, prefix, static_cast<int>(length)) == 0 &&
           name[length] == ':';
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
    // Without a URI the prefix would be saved undeclared, and a name that has a prefix already
    // would be saved with two.
    if (!href || !MayDeclare(ToXml(href), name) || HasPrefixedName(element))
        return false;
    if (DeclarationOn(element, name) || IsPredefined(ToXml(href), name))
        return true;
    if (!AddDeclaration(element, ToXml(href), name))
        return false;
    element->ns = DeclarationOn(element, name);
    return true;
}

bool IsDeclarationName(const char* name) {
    return name && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == 0 || name[5] == ':');
}

bool DeclareAsAttribute(xmlNode* element, const char* name, const char* value) {
    TextPtr copy;
    const char* href = WellFormed(value ? value : "", copy);
    const xmlChar* prefix = name[5] == ':' ? ToXml(name + 6) : nullptr;
    if (!href || !MayDeclare(ToXml(href), prefix))
        return false;
    xmlNs* own = DeclarationOn(element, prefix);
    if (IsPredefined(ToXml(href), prefix) || (own && xmlStrEqual(own->href, ToXml(href))))
        return true;
    if (!own)
        return AddDeclaration(element, ToXml(href), prefix);

    // The declaration takes the new URI, and what used it keeps the old one.
    TextPtr newHref = CopyText(ToXml(href));
    if (!newHref ||
        !LoosenUses(element, [&](const xmlNode*, const xmlNs* ns) { return ns == own; }))
        return false;
    xmlFree(const_cast<xmlChar*>(std::exchange(own->href, newHref.release())));
    return true;
}

// The declarations in scope at a point of a walk through a tree, by prefix.
class NamespaceScope {
public:
    NamespaceScope() = default;
    NamespaceScope(const NamespaceScope&) = delete;
    NamespaceScope& operator=(const NamespaceScope&) = delete;
    ~NamespaceScope() { xmlHashFree(m_table, nullptr); }

    [[nodiscard]] bool Start() {
        constexpr int kFirstTableSize = 16;
        const AllocationWatch watch;
        m_table = xmlHashCreate(kFirstTableSize);
        return m_table && !watch.Failed();
    }

    // Null for a prefix that means nothing here.
    xmlNs* Find(const xmlChar* prefix) const {
        const std::size_t index = IndexOf(prefix);
        return index > 0 ? m_bindings[index - 1].ns : nullptr;
    }

    [[nodiscard]] bool Enter(const xmlNode* element) {
        for (xmlNs* ns = element->nsDef; ns; ns = ns->next) {
            if (!Push(ns))
                return false;
        }
        return true;
    }

    [[nodiscard]] bool Push(xmlNs* ns) {
        if (m_count == m_bindings.size() &&
            !m_bindings.Resize(std::max<std::size_t>(16, 2 * m_count)))
            return false;
        const std::size_t shadowed = IndexOf(ns->prefix);
        const AllocationWatch watch;
        if (xmlHashUpdateEntry(m_table, Key(ns->prefix), AsEntry(m_count + 1), nullptr) != 0 ||
            watch.Failed())
            return false;
        m_bindings[m_count++] = {ns, shadowed};
        return true;
    }

    // Takes back the declarations of an element that Enter took, and any pushed after them.
    void Leave(const xmlNode* element) {
        for (const xmlNs* ns = element->nsDef; ns; ns = ns->next) {
            const Binding& last = m_bindings[--m_count];
            const xmlChar* key = Key(last.ns->prefix);
            // Neither call allocates, as the key is there.
            if (last.shadowed > 0)
                xmlHashUpdateEntry(m_table, key, AsEntry(last.shadowed), nullptr);
            else
                xmlHashRemoveEntry(m_table, key, nullptr);
        }
    }

private:
    struct Binding {
        xmlNs* ns;
        // One more than the index of the binding of the same prefix that this one hides, or 0.
        std::size_t shadowed;
    };

    static const xmlChar* Key(const xmlChar* prefix) { return prefix ? prefix : ToXml(""); }
    static void* AsEntry(std::size_t index) { return reinterpret_cast<void*>(index); }

    std::size_t IndexOf(const xmlChar* prefix) const {
        return reinterpret_cast<std::uintptr_t>(xmlHashLookup(m_table, Key(prefix)));
    }

    xmlHashTable* m_table = nullptr;
    Buffer<Binding> m_bindings;
    std::size_t m_count = 0;
};

SavingDeclarations::~SavingDeclarations() {
    while (m_count > 0) {
        const Change& change = m_changes[--m_count];
        xmlNs* now = std::exchange(*change.link, change.was);
        if (change.isDeclaration)
            xmlFreeNs(now);
    }
}

bool SavingDeclarations::Note(xmlNs** link, xmlNs* was, bool isDeclaration) {
    if (m_count == m_changes.size() && !m_changes.Resize(std::max<std::size_t>(8, 2 * m_count)))
        return false;
    m_changes[m_count++] = {link, was, isDeclaration};
    return true;
}

// Makes the use of a namespace by an element or one of its attributes mean in the text what it
// means in the tree, declaring it on the element where it is not in scope.
bool SavingDeclarations::Bind(xmlNode* element, xmlNs** use, bool isAttribute,
                              NamespaceScope& scope) {
    const xmlNs* ns = *use;
    const xmlChar* prefix = ns->prefix;
    if (!ns->href || IsPredefined(ns->href, prefix))
        return true;
    // An attribute cannot take the default. The use is pointed at its declaration, which is where
    // libxml2's canonical form looks for the namespaces of the element's descendants.
    if (xmlNs* inScope = isAttribute && !prefix ? nullptr : scope.Find(prefix);
        inScope ? xmlStrEqual(inScope->href, ns->href) != 0 : !prefix && *ns->href == 0)
        return !inScope || inScope == ns || Repoint(use, inScope);

    // Within one tag a prefix has one meaning: the element's own declaration of it, or the
    // meaning of any other name of the tag that has it, keeps it, and this namespace is declared
    // under a prefix of its own.
    const auto isTakenBy = [&](const xmlNs* other, const xmlChar* name) {
        if (!other)
            return StartsWithPrefix(name, prefix);
        return other != ns && xmlStrEqual(other->prefix, prefix) &&
               !xmlStrEqual(other->href, ns->href);
    };
    bool isTaken = (isAttribute && !prefix) || DeclarationOn(element, prefix) ||
                   isTakenBy(element->ns, element->name);
    for (const xmlAttr* attribute = element->properties; attribute && !isTaken;
         attribute = attribute->next)
        isTaken = isTakenBy(attribute->ns, attribute->name);

    CCA_String fresh;
    for (int number = 1; isTaken; ++number) {
        // A string that failed to grow would keep what it had.
        CCA_String candidate;
        candidate.Format("%s%d", prefix ? FromXml(prefix) : "ns", number);
        if (candidate.IsEmpty())
            return false;
        isTaken = DeclarationOn(element, ToXml(candidate)) || scope.Find(ToXml(candidate));
        if (!isTaken)
            fresh = candidate;
    }
    if (!fresh.IsEmpty())
        prefix = ToXml(fresh);
    xmlNs** end = &DeclarationOn(element, prefix);
    xmlNs* declared = NewDeclaration(ns->href, prefix);
    if (!declared)
        return false;
    *end = declared;
    if (!Note(end, nullptr, true)) {
        xmlFreeNs(std::exchange(*end, nullptr));
        return false;
    }
    return scope.Push(declared) && Repoint(use, declared);
}

bool SavingDeclarations::Repoint(xmlNs** use, xmlNs* ns) {
    if (!Note(use, *use, false))
        return false;
    *use = ns;
    return true;
}

bool SavingDeclarations::Add(const Store& store) {
    if (!store.HasLooseNamespaces())
        return true;
    NamespaceScope scope;
    if (!scope.Start())
        return false;
    // Only elements are entered: an element turned to text is saved as text, and what an entity
    // holds as a reference.
    const xmlNode* top = AsNode(store.Document());
    for (xmlNode* node = top->children; node;) {
        if (IsElement(node)) {
            if (!scope.Enter(node) || (node->ns && !Bind(node, &node->ns, false, scope)))
                return false;
            for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                if (attribute->ns && !Bind(node, &attribute->ns, true, scope))
                    return false;
            }
            if (node->children) {
                node = node->children;
                continue;
            }
            scope.Leave(node);
        }
        while (!node->next && node->parent != top) {
            node = node->parent;
            scope.Leave(node);
        }
        node = node->next;
    }
    return true;
}

}  // namespace tessel::xml
