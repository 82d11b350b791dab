/*
 * Counts the users of a document and deletes the store with the last one. Create hands out the
 * first user as a Ptr, Share and each Handle add one, and Release takes one away. A new handle
 * goes to the front of its node's chain, and Clear unlinks it there before it releases the store.
 */
#include "xml/store.h"

#include <utility>

#include "xml/allocation.h"

namespace tessel::xml {

Store::Store(DocPtr document) : m_document(std::move(document)) {
    // Of() finds the store through this field.
    m_document->psvi = this;
}

Store::~Store() {
    xmlHashFree(m_looseNamespaces,
                [](void* ns, const xmlChar*) { xmlFreeNs(static_cast<xmlNs*>(ns)); });
}

Store::Ptr Store::Create(DocPtr document) {
    return Ptr(document ? new Store(std::move(document)) : nullptr);
}

Store::Ptr Store::CreateEmpty() {
    return Create(MakeWhole<DocPtr>([] { return xmlNewDoc(ToXml("1.0")); }));
}

Store::Ptr Store::Share() {
    Retain();
    return Ptr(this);
}

void Store::Release() {
    if (--m_users == 0)
        delete this;
}

xmlNs* Store::Loosen(const xmlNs& ns) {
    // A hash key cannot be null, so the default namespace is filed under "".
    const xmlChar* prefix = ns.prefix ? ns.prefix : ToXml("");
    if (void* known = xmlHashLookup2(m_looseNamespaces, prefix, ns.href))
        return static_cast<xmlNs*>(known);

    // xmlNewNs refuses to make the namespace of the prefix "xml", so the texts are added
    // afterwards.
    const AllocationWatch watch;
    std::unique_ptr<xmlNs, Calls<xmlFreeNs>> loose(xmlNewNs(nullptr, nullptr, nullptr));
    if (!loose)
        return nullptr;
    loose->href = xmlStrdup(ns.href);
    loose->prefix = xmlStrdup(ns.prefix);
    // IsLoose knows the namespace by this mark.
    loose->context = Document();

    constexpr int kFirstTableSize = 8;
    if (!m_looseNamespaces)
        m_looseNamespaces = xmlHashCreate(kFirstTableSize);
    // The watch also catches a failed xmlStrdup; `loose` then frees the half-made namespace.
    if (watch.Failed() || xmlHashAddEntry2(m_looseNamespaces, prefix, ns.href, loose.get()) != 0)
        return nullptr;
    return loose.release();
}

Handle::Handle(xmlNode* node) : m_node(node), m_next(FirstOn(node)) {
    node->_private = this;
    Store::Of(node).Retain();
}

void Handle::Clear() {
    xmlNode* node = std::exchange(m_node, nullptr);
    if (!node)
        return;
    if (Handle* before = FirstOn(node); before == this) {
        node->_private = m_next;
    } else {
        while (before->m_next != this)
            before = before->m_next;
        before->m_next = m_next;
    }
    // This comes last, as it may free the node together with the store.
    Store::Of(node).Release();
}

}  // namespace tessel::xml
