// The wrapper around a libxml2 node. Who owns what is told at the top of node.cpp.
#pragma once

#include <new>
#include <optional>

#include <tessel/xml_node.h>

#include "xml/child_list.h"
#include "xml/store.h"

namespace tessel {

namespace xml {
class WrapperMaker;
struct WrapperBlock;
}  // namespace xml

class CCA_XmlImplementNode final : public CCA_Object, public ICA_XMLNode, private xml::Handle {
public:
    using Node = CCA_XmlImplementNode;

    explicit CCA_XmlImplementNode(xmlNode* node) : Handle(node) {}
    ~CCA_XmlImplementNode() override;

    // A wrapper that was loaded shares its memory with others, which goes with the last of them.
    static void operator delete(CCA_XmlImplementNode* node, std::destroying_delete_t) noexcept;
    // Only for a new-expression whose constructor failed, which none can.
    static void operator delete(void* block) noexcept { CCA_Object::operator delete(block); }

    // A new element in a store of its own; null for a null name and when memory runs out.
    [[nodiscard]] static std::unique_ptr<Node> Create(const char* name);
    [[nodiscard]] static std::unique_ptr<Node> Create(const char* name, const char* href,
                                                      const char* prefix);

    // For the wrapper of a document node, whose one child is the root.
    [[nodiscard]] bool Load(bool recursive);
    void ReplaceRoot(ICA_XMLNode* root);
    void DeleteContent();
    using Handle::Get;

    void LoadChildren(int recursive) override;
    void LoadChildByName(const char* name, int index, int recursive) override;
    void LoadChildByName(const char* name, int recursive) override;

    CCA_String GetName() override;
    CCA_WString GetNameW() override;

    void SetNamespace(const char* href, const char* prefix) override;
    void CopyNamespace(ICA_XMLNode* source) override;
    void GetNamespaceDef(const char** href, const char** prefix) override;
    void GetNamespace(const char** href, const char** prefix) override;

    int IsTextNode() override;
    void SetTextNode(int isText) override;

    CCA_String GetContentLocal() override;
    void SetContentLocal(const char* text) override;
    CCA_WString GetContentW() override;
    void SetContentW(const CA_WChar* text) override;
    CCA_String GetContent() override;
    void SetContent(const char* text) override;

    int GetChildCount() override;
    ICA_XMLNode* GetChild(int index) override;
    void AppendChild(ICA_XMLNode* child) override;
    void InsertChild(int index, ICA_XMLNode* child) override;
    ICA_XMLNode* DetachChildAt(int index) override;
    void DeleteChild(ICA_XMLNode* child) override;
    void DetachChild(ICA_XMLNode* child) override;
    void RemoveAllChildren() override;

    int GetChildCountByName(const char* name) override;
    int GetElementCount() override;
    ICA_XMLNode* GetElementByName(const char* name, int index) override;
    ICA_XMLNode* GetElementByName(const char* name) override;
    ICA_XMLNode* GetElement(int index) override;
    void RemoveChildrenByName(const char* name) override;
    int GetTextChildCount() override;
    ICA_XMLNode* GetTextChild(int index) override;

    int GetAttributeCount() override;
    void GetAttributeAt(int index, CCA_String* name, CCA_WString* value) override;
    void AddAttribute(const char* name, const CA_WChar* value) override;
    void InsertAttribute(int index, const char* name, const CA_WChar* value) override;
    void RemoveAttribute(const char* name) override;

    CCA_String GetAttributeLocal(const char* name, const char* fallback) override;
    void SetAttributeLocal(const char* name, const char* value) override;
    CCA_WString GetAttributeW(const char* name, const CA_WChar* fallback) override;
    void SetAttributeW(const char* name, const CA_WChar* value) override;
    CCA_String GetAttribute(const char* name, const char* fallback) override;
    void SetAttribute(const char* name, const char* value) override;
    int GetAttributeInt(const char* name, int fallback) override;
    void SetAttributeInt(const char* name, int value) override;
    float GetAttributeFloat(const char* name, float fallback) override;
    void SetAttributeFloat(const char* name, float value) override;
    int GetAttributeBool(const char* name, int fallback) override;
    void SetAttributeBool(const char* name, int value) override;
    int HasAttribute(const char* name) override;

    int QueryAttributeLocal(const char* name, CCA_String* value) override;
    int QueryAttributeW(const char* name, CCA_WString* value) override;
    int QueryAttribute(const char* name, CCA_String* value) override;
    int QueryAttributeInt(const char* name, int* value) override;
    int QueryAttributeFloat(const char* name, float* value) override;
    int QueryAttributeBool(const char* name, int* value) override;

    void Reserved(int) override {}

    ICA_XMLNode* SelectNode(const char* xpath, int* count, int index) override;
    CCA_ObjArrayTemplate<CCA_WString> SelectNodeValues(const char* xpath) override;

private:
    // Null for a null node, and for one that is not this library's.
    static Node* From(ICA_XMLNode* node) { return dynamic_cast<Node*>(node); }

    // Null unless the node is an element at present.
    xmlNode* Element() const { return xml::IsElement(Get()) ? Get() : nullptr; }
    const char* LocalName() const;
    bool HasName(const char* name) const;
    bool IsSelected() const;
    void MarkModified() const;

    bool Holds(const Node* child) const;
    bool LiesBelow(const Node* node) const;
    Node* WrapperOf(const xmlNode* child) const;
    Node* ListedChild(ICA_XMLNode* node) const;
    bool LoadLevel(xml::WrapperMaker& maker);
    xmlNode* NodeFrom(std::size_t index, const xmlNode* moving) const;
    bool Attach(std::size_t index, Node* child);
    void Discard(Node* child) const;
    void DeleteWrappers();

    xmlAttr* FindAttribute(const char* name) const;
    void AddAttributeAt(int index, const char* name, const CA_WChar* value);

    bool CanSelect() const;

    friend class xml::WrapperMaker;

    Node* m_parent = nullptr;
    xml::WrapperBlock* m_block = nullptr;  // Null for a wrapper that has memory of its own.
    xml::ChildList m_children;
    // Counts only at the top of a tree of wrappers, and then for all of them.
    bool m_isSelected = false;
    // While a load builds the list as it goes.
    bool m_isGrowing = false;
};

}  // namespace tessel
