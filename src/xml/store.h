// What keeps libxml2's nodes alive. The rules are at the top of node.cpp.
#pragma once

#include <memory>

#include <libxml/hash.h>

#include "xml/libxml.h"

namespace tessel::xml {

// An xmlDoc, with all that its nodes may borrow from it: the dictionary of names, the DTD and loose
// namespaces. It lives as long as anything uses it.
class Store : public CCA_Object {
public:
    void Retain() { ++m_users; }
    void Release();

    struct Releaser {
        void operator()(Store* store) const { store->Release(); }
    };
    using Ptr = std::unique_ptr<Store, Releaser>;

    // Null for a null document, and when memory runs out.
    [[nodiscard]] static Ptr Create(DocPtr document);
    [[nodiscard]] static Ptr CreateEmpty();
    static Store& Of(const xmlNode* node) { return *static_cast<Store*>(node->doc->psvi); }

    [[nodiscard]] Ptr Share();
    xmlDoc* Document() const { return m_document.get(); }

    // A namespace like `ns` that no element declares, and that lives as long as the store. Null
    // when memory runs out.
    [[nodiscard]] xmlNs* Loosen(const xmlNs& ns);
    bool IsLoose(const xmlNs* ns) const { return ns && ns->context == Document(); }
    bool HasLooseNamespaces() const { return m_looseNamespaces != nullptr; }

    // Whether all that uses the store is one Ptr and one handle on the document node.
    bool HasOnlyDocumentHandle() const { return m_users == 2 && m_document->_private; }

    // Whether any of its elements may have been turned to text.
    bool hasTurnedText = false;
    // Whether an ICA_XMLDoc stands for this store, and its modified flag.
    bool isOpen = false;
    int modified = 0;

private:
    explicit Store(DocPtr document);
    ~Store();

    DocPtr m_document;
    xmlHashTable* m_looseNamespaces = nullptr;
    std::size_t m_users = 1;
};

// A pointer to a node that becomes null when the node is freed. The handles on one node form a
// chain that starts at its `_private`, and each is a user of the node's store.
class Handle {
public:
    explicit Handle(xmlNode* node);
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Clear(); }

    xmlNode* Get() const { return m_node; }

    static Handle* FirstOn(const xmlNode* node) { return static_cast<Handle*>(node->_private); }
    Handle* NextOnNode() const { return m_next; }
    bool IsAlone() const { return FirstOn(m_node) == this && !m_next; }

    // Lets go of the node.
    void Clear();

private:
    xmlNode* m_node;
    Handle* m_next;
};

}  // namespace tessel::xml
