// A wrapper's list of children, and the edits that keep it in step with the tree.

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "foundation/checked.h"
#include "xml/node.h"
#include "xml/tree.h"

namespace tessel {

using namespace xml;

namespace {

using Children = std::span<const ChildList::Child>;

ICA_XMLNode* NthMatch(Children children, int index, auto matches) {
    for (CCA_XmlImplementNode* child : children) {
        if (index >= 0 && matches(child) && index-- == 0)
            return child;
    }
    return nullptr;
}

int CountMatches(Children children, auto matches) {
    return static_cast<int>(std::ranges::count_if(children, matches));
}

bool IsText(ICA_XMLNode* node) {
    return node->IsTextNode() != 0;
}

}  // namespace

namespace xml {

// Memory for wrappers that were made together. A large tree of them then costs few allocations and
// lies close together, which makes loading and deleting it much faster.
struct WrapperBlock {
    static constexpr std::size_t kSlotsOffset =
        (sizeof(std::size_t) + alignof(CCA_XmlImplementNode) - 1) / alignof(CCA_XmlImplementNode) *
        alignof(CCA_XmlImplementNode);

    std::size_t live;

    void* Slot(std::size_t index) {
        return reinterpret_cast<std::byte*>(this) + kSlotsOffset +
               index * sizeof(CCA_XmlImplementNode);
    }
};

// Hands out wrappers from blocks. A block has room for what the caller expects, and when one load
// fills several, each is twice the last, up to a bound; so at most half of what a load takes, and
// one small block, is left unused until its wrappers go.
class WrapperMaker {
public:
    WrapperMaker() = default;
    WrapperMaker(const WrapperMaker&) = delete;
    WrapperMaker& operator=(const WrapperMaker&) = delete;
    ~WrapperMaker() {
        if (m_block && m_block->live == 0)
            CA_FreeMemory(m_block);
    }

    // Null when memory runs out.
    CCA_XmlImplementNode* Make(xmlNode* node, std::size_t expected) {
        if (m_used == m_size && !StartBlock(expected))
            return nullptr;
        auto* wrapper = new (m_block->Slot(m_used++)) CCA_XmlImplementNode(node);
        wrapper->m_block = m_block;
        ++m_block->live;
        return wrapper;
    }

private:
    bool StartBlock(std::size_t expected) {
        constexpr std::size_t kMostSlots = 64;
        const std::size_t size = std::min(std::max(expected, 2 * m_size), kMostSlots);
        const auto bytes = CheckedCast<unsigned int>(WrapperBlock::kSlotsOffset +
                                                     size * sizeof(CCA_XmlImplementNode));
        auto* block = static_cast<WrapperBlock*>(bytes ? CA_AllocMemory(*bytes) : nullptr);
        if (!block)
            return false;
        if (m_block && m_block->live == 0)
            CA_FreeMemory(m_block);
        block->live = 0;
        m_block = block;
        m_size = size;
        m_used = 0;
        return true;
    }

    WrapperBlock* m_block = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
};

}  // namespace xml

void CCA_XmlImplementNode::operator delete(CCA_XmlImplementNode* node,
                                           std::destroying_delete_t) noexcept {
    WrapperBlock* block = node->m_block;
    node->~CCA_XmlImplementNode();
    if (!block)
        CCA_Object::operator delete(node);
    else if (--block->live == 0)
        CA_FreeMemory(block);
}

// Whether a wrapper in the list still stands for a child of this element.
bool CCA_XmlImplementNode::Holds(const Node* child) const {
    return Get() && child->Get() && child->Get()->parent == Get();
}

// Whether `node` is this one or lies above it, among the wrappers or in the tree.
bool CCA_XmlImplementNode::LiesBelow(const Node* node) const {
    // A new leaf is the common case, and needs no climb.
    if (node->m_children.All().empty() && !node->Get()->children)
        return node->Get() == Get();
    for (const Node* above = this; above; above = above->m_parent) {
        if (above == node)
            return true;
    }
    for (const xmlNode* above = Get(); above; above = above->parent) {
        if (above == node->Get())
            return true;
    }
    return false;
}

CCA_XmlImplementNode* CCA_XmlImplementNode::WrapperOf(const xmlNode* child) const {
    for (Handle* handle = FirstOn(child); handle; handle = handle->NextOnNode()) {
        if (auto* wrapper = static_cast<Node*>(handle); wrapper->m_parent == this)
            return wrapper;
    }
    return nullptr;
}

CCA_XmlImplementNode* CCA_XmlImplementNode::ListedChild(ICA_XMLNode* node) const {
    Node* child = From(node);
    const bool isListed =
        child && child->m_parent == this && m_children.IndexOf(child) < m_children.Listed().size();
    return isListed ? child : nullptr;
}

// Builds the list afresh from the element's children, with the wrappers that exist already.
bool CCA_XmlImplementNode::LoadLevel(WrapperMaker& maker) {
    std::size_t elements = 0;
    for (const xmlNode* child = Get()->children; child; child = child->next)
        elements += IsElement(child);
    ChildList fresh;
    if (!fresh.Reserve(elements + m_children.All().size()))
        return false;

    bool isWhole = true;
    for (xmlNode* child = Get()->children; child; child = child->next) {
        Node* wrapper = IsOrWasElement(child) ? WrapperOf(child) : nullptr;
        if (!wrapper && IsElement(child) && isWhole) {
            wrapper = maker.Make(child, elements);
            isWhole = wrapper != nullptr;
        }
        if (wrapper) {
            wrapper->m_parent = this;
            fresh.Insert(fresh.Listed().size(), wrapper);
        }
    }
    for (Node* old : m_children.All()) {
        if (!Holds(old) || WrapperOf(old->Get()) != old)
            fresh.Retire(old);
    }
    m_children = std::move(fresh);
    return isWhole;
}

bool CCA_XmlImplementNode::Load(bool recursive) {
    WrapperMaker maker;
    if (!recursive)
        return LoadLevel(maker);

    // A wrapper without children gets its list as the walk passes them, so that each node is read
    // once; the nodes lie far apart in memory, and reading them is most of the work. The others
    // are loaded as they stand. A loop, as a caller can build a tree that is deeper than the stack.
    bool isWhole = true;
    const auto open = [&](Node* wrapper) {
        wrapper->m_isGrowing = wrapper->m_children.All().empty();
        isWhole = isWhole && (wrapper->m_isGrowing || wrapper->LoadLevel(maker));
        return isWhole;
    };
    if (!open(this))
        return false;
    Node* parent = this;
    for (xmlNode* node = Get()->children; node || parent != this;) {
        if (!node) {
            parent->m_isGrowing = false;
            node = parent->Get()->next;
            parent = parent->m_parent;
            continue;
        }
        Node* wrapper = nullptr;
        if (IsElement(node) && isWhole && parent->m_isGrowing) {
            wrapper = parent->m_children.Reserve(1) ? maker.Make(node, 1) : nullptr;
            isWhole = wrapper != nullptr;
            if (wrapper) {
                wrapper->m_parent = parent;
                parent->m_children.Insert(parent->m_children.Listed().size(), wrapper);
            }
        } else if (IsElement(node) && isWhole) {
            wrapper = parent->WrapperOf(node);
        }
        if (wrapper && node->children && open(wrapper)) {
            parent = wrapper;
            node = node->children;
        } else {
            if (wrapper)
                wrapper->m_isGrowing = false;
            node = node->next;
        }
    }
    m_isGrowing = false;
    return isWhole;
}

void CCA_XmlImplementNode::LoadChildren(int recursive) {
    if (Element())
        static_cast<void>(Load(recursive != 0));
}

void CCA_XmlImplementNode::LoadChildByName(const char* name, int index, int recursive) {
    if (GetChildCount() == 0)
        LoadChildren(0);
    if (ICA_XMLNode* child = GetElementByName(name, index))
        child->LoadChildren(recursive);
}

void CCA_XmlImplementNode::LoadChildByName(const char* name, int recursive) {
    LoadChildByName(name, 0, recursive);
}

// The node before which `moving` goes to take the place `index` in the list; null for the end.
xmlNode* CCA_XmlImplementNode::NodeFrom(std::size_t index, const xmlNode* moving) const {
    for (const Node* child : m_children.Listed().subspan(index)) {
        if (Holds(child))
            return child->Get() == moving ? moving->next : child->Get();
    }
    return nullptr;
}

// Takes `child` from wherever it is and lists it before the child that is now at `index`.
bool CCA_XmlImplementNode::Attach(std::size_t index, Node* child) {
    xmlNode* node = child->Get();
    if (!IsOrWasElement(node) || LiesBelow(child) || !m_children.Reserve(1))
        return false;
    xmlNode* next = NodeFrom(index, node);
    if (node->parent)
        child->MarkModified();
    if (!Uproot(node, Store::Of(Get())))
        return false;
    Link(node, Get(), next);

    if (child->m_parent == this && m_children.IndexOf(child) < index)
        --index;
    if (Node* previous = std::exchange(child->m_parent, this))
        previous->m_children.Remove(child);
    m_children.Insert(index, child);
    return true;
}

void CCA_XmlImplementNode::AppendChild(ICA_XMLNode* child) {
    InsertChild(-1, child);
}

void CCA_XmlImplementNode::InsertChild(int index, ICA_XMLNode* child) {
    Node* node = From(child);
    if (!Element() || !node || index < -1)
        return;
    const int count = GetChildCount();
    Attach(static_cast<std::size_t>(index == -1 ? count : std::min(index, count)), node);
    MarkModified();
}

void CCA_XmlImplementNode::ReplaceRoot(ICA_XMLNode* root) {
    Node* node = From(root);
    Node* previous = From(GetChild(0));
    if (!node || node == previous || !Attach(0, node))
        return;
    // A selected wrapper may stand for the very element that is the root.
    if (previous && previous->Get() == node->Get())
        previous->Clear();
    DeleteChild(previous);
    MarkModified();
}

ICA_XMLNode* CCA_XmlImplementNode::DetachChildAt(int index) {
    Node* child = From(GetChild(index));
    if (!child || (Holds(child) && !Uproot(child->Get(), Store::Of(Get()))))
        return nullptr;
    m_children.Remove(child);
    child->m_parent = nullptr;
    child->m_isSelected = IsSelected();
    MarkModified();
    return child;
}

void CCA_XmlImplementNode::DetachChild(ICA_XMLNode* child) {
    if (const Node* listed = ListedChild(child))
        DetachChildAt(static_cast<int>(m_children.IndexOf(listed)));
}

// Deletes a child that was taken off the list, and its element.
void CCA_XmlImplementNode::Discard(Node* child) const {
    if (Holds(child))
        FreeTree(child->Get());
    child->m_parent = nullptr;
    delete child;
    MarkModified();
}

void CCA_XmlImplementNode::DeleteChild(ICA_XMLNode* child) {
    if (Node* listed = ListedChild(child)) {
        m_children.Remove(listed);
        Discard(listed);
    }
}

void CCA_XmlImplementNode::RemoveChildrenByName(const char* name) {
    for (Node*& child : m_children.Listed()) {
        if (child->HasName(name))
            Discard(std::exchange(child, nullptr));
    }
    m_children.Compact();
}

// Leaves first and in a loop, so that no destructor has to recurse.
void CCA_XmlImplementNode::DeleteWrappers() {
    for (Node* node = this;;) {
        if (Node* child = node->m_children.TakeLast()) {
            node = child;
        } else if (node != this) {
            Node* parent = std::exchange(node->m_parent, nullptr);
            delete std::exchange(node, parent);
        } else {
            return;
        }
    }
}

void CCA_XmlImplementNode::DeleteContent() {
    DeleteWrappers();
    FreeChildren(Get());
}

void CCA_XmlImplementNode::RemoveAllChildren() {
    if (!IsOrWasElement(Get()))
        return DeleteWrappers();
    DeleteContent();
    MarkModified();
}

int CCA_XmlImplementNode::GetChildCount() {
    return static_cast<int>(m_children.Listed().size());
}

ICA_XMLNode* CCA_XmlImplementNode::GetChild(int index) {
    const bool isInRange = index >= 0 && index < GetChildCount();
    return isInRange ? m_children.Listed()[static_cast<std::size_t>(index)] : nullptr;
}

int CCA_XmlImplementNode::GetElementCount() {
    return GetChildCount();
}

ICA_XMLNode* CCA_XmlImplementNode::GetElement(int index) {
    return GetChild(index);
}

int CCA_XmlImplementNode::GetChildCountByName(const char* name) {
    return CountMatches(m_children.Listed(), [&](Node* child) { return child->HasName(name); });
}

ICA_XMLNode* CCA_XmlImplementNode::GetElementByName(const char* name, int index) {
    return NthMatch(m_children.Listed(), index, [&](Node* child) { return child->HasName(name); });
}

ICA_XMLNode* CCA_XmlImplementNode::GetElementByName(const char* name) {
    return GetElementByName(name, 0);
}

int CCA_XmlImplementNode::GetTextChildCount() {
    return CountMatches(m_children.Listed(), IsText);
}

ICA_XMLNode* CCA_XmlImplementNode::GetTextChild(int index) {
    return NthMatch(m_children.Listed(), index, IsText);
}

}  // namespace tessel
