// Who owns what, between the wrappers and libxml2's nodes:
//
// 1. Every node lies in a Store: an xmlDoc with all that nodes borrow from one. A created element
//    starts in a store of its own. A store lives until the last wrapper on any of its nodes has
//    gone, so a detached node can outlive its document.
// 2. A node with a parent belongs to that parent. One without is freed with its last wrapper.
// 3. A wrapper belongs to the wrapper that lists it, and otherwise to the caller. A document holds
//    a wrapper on its document node, which lists the root.
// 4. XPath can put several wrappers on a node, so each is a Handle, which the node knows. Nodes are
//    freed only by FreeTree, which clears their handles: a wrapper may be empty, but never dangles.
//    For the same reason a listed child may have left the element; Holds() tells.
// 5. A node points only to its ancestors' namespaces and into its own store. It changes place only
//    through Uproot, which swaps the former for loose twins in the store, and which copies names
//    and entities when the store changes. Declaring a prefix loosens what it would hide. Saving
//    declares what the text needs for the time that it takes, and leaves the tree as it was.
// 6. libxml2 is never asked to link or unlink in a way that could merge or free a node, and keeps
//    no table that points to one.

#include "xml/node.h"

#include <cstring>

#include "xml/allocation.h"
#include "xml/namespaces.h"
#include "xml/text.h"
#include "xml/tree.h"

ICA_XMLNode::~ICA_XMLNode() = default;

namespace tessel {

using namespace xml;

namespace {

void Report(const xmlNs* ns, const char** href, const char** prefix) {
    if (ns && href)
        *href = FromXml(ns->href);
    if (ns && prefix)
        *prefix = FromXml(ns->prefix);
}

}  // namespace

std::unique_ptr<CCA_XmlImplementNode> CCA_XmlImplementNode::Create(const char* name) {
    TextPtr copy;
    const char* wellFormed = WellFormed(name, copy);
    const Store::Ptr store = wellFormed ? Store::CreateEmpty() : nullptr;
    if (!store)
        return nullptr;
    auto element = MakeWhole<NodePtr>(
        [&] { return xmlNewDocNode(store->Document(), nullptr, ToXml(wellFormed), nullptr); });
    auto node = element ? MakeUnique<Node>(element.get()) : nullptr;
    if (node)
        static_cast<void>(element.release());
    return node;
}

std::unique_ptr<CCA_XmlImplementNode> CCA_XmlImplementNode::Create(const char* name,
                                                                   const char* href,
                                                                   const char* prefix) {
    auto node = Create(name);
    return node && EnterNewNamespace(node->Get(), href, prefix) ? std::move(node) : nullptr;
}

CCA_XmlImplementNode::~CCA_XmlImplementNode() {
    DeleteWrappers();
    // A caller that deletes a listed child, perhaps because detaching it failed, wants it gone.
    const bool wasHeld = m_parent && m_parent->Holds(this);
    if (m_parent) {
        MarkModified();
        m_parent->m_children.Remove(this);
    }
    if (wasHeld || (IsOrWasElement(Get()) && !Get()->parent && IsAlone()))
        FreeTree(Get());
}

bool CCA_XmlImplementNode::IsSelected() const {
    const Node* top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top->m_isSelected;
}

void CCA_XmlImplementNode::MarkModified() const {
    if (!Get())
        return;
    // Looking at the flag first spares nearly every edit the climb to the top.
    if (Store& store = Store::Of(Get()); store.modified != 1 && !IsSelected())
        store.modified = 1;
}

const char* CCA_XmlImplementNode::LocalName() const {
    const char* name = Get() ? FromXml(Get()->name) : nullptr;
    const char* colon = name ? std::strchr(name, ':') : nullptr;
    return colon ? colon + 1 : name;
}

bool CCA_XmlImplementNode::HasName(const char* name) const {
    const char* own = LocalName();
    return own && name && std::strcmp(own, name) == 0;
}

CCA_String CCA_XmlImplementNode::GetName() {
    return LocalName();
}

CCA_WString CCA_XmlImplementNode::GetNameW() {
    return Utf8ToWide(Get() ? FromXml(Get()->name) : nullptr).value_or(CCA_WString());
}

void CCA_XmlImplementNode::SetNamespace(const char* href, const char* prefix) {
    if (Element() && EnterNewNamespace(Element(), href, prefix))
        MarkModified();
}

void CCA_XmlImplementNode::CopyNamespace(ICA_XMLNode* source) {
    const Node* model = From(source);
    if (!Element() || !model || !IsOrWasElement(model->Get()))
        return;
    const xmlNs* ns = model->Get()->ns;
    // A name that has a prefix of its own would be saved with two.
    if (ns && std::strchr(FromXml(Element()->name), ':'))
        return;
    xmlNs* loose = ns ? Store::Of(Get()).Loosen(*ns) : nullptr;
    if (ns && !loose)
        return;
    Element()->ns = loose;
    MarkModified();
}

void CCA_XmlImplementNode::GetNamespaceDef(const char** href, const char** prefix) {
    Report(Element() ? Element()->nsDef : nullptr, href, prefix);
}

void CCA_XmlImplementNode::GetNamespace(const char** href, const char** prefix) {
    Report(Element() ? Element()->ns : nullptr, href, prefix);
}

int CCA_XmlImplementNode::IsTextNode() {
    return Get() && Get()->type == XML_TEXT_NODE;
}

void CCA_XmlImplementNode::SetTextNode(int isText) {
    if (!IsOrWasElement(Get()))
        return;
    if (isText == 1 && Element())
        TurnToText(Get());
    else if (isText != 1 && !Element())
        TurnToElement(Get());
    MarkModified();
}

CCA_String CCA_XmlImplementNode::GetContentLocal() {
    return WideToLocal(GetContentW()).value_or(CCA_String());
}

void CCA_XmlImplementNode::SetContentLocal(const char* text) {
    // The conversions take null for the empty text, which would clear the element.
    if (!text)
        return SetContent(nullptr);
    if (const auto wide = LocalToWide(text))
        SetContentW(*wide);
}

CCA_WString CCA_XmlImplementNode::GetContentW() {
    return Utf8ToWide(GetContent()).value_or(CCA_WString());
}

void CCA_XmlImplementNode::SetContentW(const CA_WChar* text) {
    if (!text)
        return SetContent(nullptr);
    if (const auto utf8 = WideToUtf8(text))
        SetContent(*utf8);
}

CCA_String CCA_XmlImplementNode::GetContent() {
    return Get() ? TextOf(Get()).value_or(CCA_String()) : CCA_String();
}

void CCA_XmlImplementNode::SetContent(const char* text) {
    if (!IsOrWasElement(Get()))
        return;
    if (text && ReplaceContent(Get(), text))
        DeleteWrappers();
    MarkModified();
}

}  // namespace tessel
