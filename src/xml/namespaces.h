// Declaring namespaces.
#pragma once

#include "xml/store.h"

namespace tessel::xml {

// Declares a namespace on an element and puts the element in it, unless the prefix is taken there.
// Every other name below the element keeps its namespace. False for a declaration that Namespaces
// in XML forbids, for a namespace without a URI, which only the default one may have empty, for an
// element whose name has a prefix of its own, and when memory runs out.
[[nodiscard]] bool EnterNewNamespace(xmlNode* element, const char* href, const char* prefix);

// Whether an attribute of this name would be a namespace declaration: xmlns or xmlns:P.
bool IsDeclarationName(const char* name);

// Does what an attribute `name` (a declaration name) of `value` says: declares the namespace on the
// element, in place of the one that it declares itself under that prefix. Whatever is in a
// namespace keeps it, and only names in none, or with a prefix of their own, take the new meaning.
// False for a declaration that Namespaces in XML forbids, and when memory runs out.
[[nodiscard]] bool DeclareAsAttribute(xmlNode* element, const char* name, const char* value);

class NamespaceScope;

// The declarations that a store's text needs, so that every element and attribute keeps its
// namespace in it, added to the tree for as long as this lives: the tree is as it was afterwards.
class SavingDeclarations {
public:
    SavingDeclarations() = default;
    SavingDeclarations(const SavingDeclarations&) = delete;
    SavingDeclarations& operator=(const SavingDeclarations&) = delete;
    ~SavingDeclarations();

    // False when memory runs out.
    [[nodiscard]] bool Add(const Store& store);

private:
    // Notes a change so that it can be undone; for a declaration, `link` is where it was appended.
    [[nodiscard]] bool Note(xmlNs** link, xmlNs* was, bool isDeclaration);
    [[nodiscard]] bool Repoint(xmlNs** use, xmlNs* ns);
    [[nodiscard]] bool Bind(xmlNode* element, xmlNs** use, bool isAttribute, NamespaceScope& scope);

    struct Change {
        xmlNs** link;
        xmlNs* was;
        bool isDeclaration;
    };

    Buffer<Change> m_changes;
    std::size_t m_count = 0;
};

}  // namespace tessel::xml
