/// @file
/// The caller's handle on one element of an XML tree.
#pragma once

#include <tessel/array.h>
#include <tessel/string.h>

/// An element with its name, namespace, text and attributes, and a list of handles on its children.
///
/// Names are always UTF-8 and are compared exactly. Other text is UTF-16 in the operations that end
/// in W, in the local code page in those that end in Local, and otherwise UTF-8. Text that is
/// stored loses the control characters that XML forbids, and in it, as in names and namespaces,
/// each sequence of bytes that is no UTF-8 becomes U+FFFD; UTF-16 with a lone surrogate is refused.
///
/// A node belongs to the parent that lists it, or to the document whose root it is. The caller
/// deletes the nodes that it created, detached or selected; they may outlive their document. Every
/// edit sets the document's modified flag, unless it is made through a selected node. An edit for
/// which memory runs out changes nothing.
///
/// Several nodes can stand for one element, since SelectNode() makes a new one. When the element is
/// deleted through one of them, the others become empty: they do nothing, and give 0, null or the
/// empty string. A document, and all nodes that came from it, are for one thread at a time.
class TESSEL_API ICA_XMLNode {
public:
    /// Deletes the listed children, and the element unless it is part of a larger tree.
    virtual ~ICA_XMLNode();

    /// Lists the element's child elements in document order, and theirs too when `recursive` is
    /// nonzero. Nodes that were listed before stay valid. Stops early when memory runs out.
    virtual void LoadChildren(int recursive) = 0;
    /// Calls LoadChildren() on the child that GetElementByName() finds. When no child is listed
    /// yet, this node's own are loaded first.
    virtual void LoadChildByName(const char* name, int index, int recursive) = 0;
    /// The same for the first child of that name.
    virtual void LoadChildByName(const char* name, int recursive) = 0;

    /// The local name: what follows the first colon, if there is one.
    virtual CCA_String GetName() = 0;
    /// The name as it was given to the factory, or the local name of a parsed element.
    virtual CCA_WString GetNameW() = 0;

    /// Declares a namespace on the element and puts the element in it; every other name below it
    /// keeps its namespace. A null or empty `prefix` declares the default namespace. Refused: a
    /// prefix that the element already declares, a null `href` or an empty one with a prefix, what
    /// Namespaces in XML forbids (the prefix xmlns, the xml namespace under another prefix or the
    /// xml prefix for another namespace, the xmlns namespace), a prefix with a colon, a URI with
    /// `<`, `&` or a control character, and an element whose name has a prefix of its own.
    virtual void SetNamespace(const char* href, const char* prefix) = 0;
    /// Puts the element in the namespace of `source`, or in none if that has none; refused for an
    /// element whose name has a prefix of its own. Saving declares the namespace in the text where
    /// none is in scope, and every other name keeps its own.
    virtual void CopyNamespace(ICA_XMLNode* source) = 0;
    /// Stores the first namespace that the element declares, and nothing when there is none. The
    /// texts last until the element is moved or deleted; the default namespace's prefix is null.
    virtual void GetNamespaceDef(const char** href, const char** prefix) = 0;
    /// The same for the namespace that the element is in.
    virtual void GetNamespace(const char** href, const char** prefix) = 0;

    /// 1 for a text node, otherwise 0.
    virtual int IsTextNode() = 0;
    /// With 1, turns the element into a text node that holds its text; any other value turns it
    /// back. Meanwhile its attributes and child elements are kept, but not saved.
    virtual void SetTextNode(int isText) = 0;

    /// GetContent() in the local code page.
    virtual CCA_String GetContentLocal() = 0;
    /// SetContent() from the local code page.
    virtual void SetContentLocal(const char* text) = 0;
    /// GetContent() as UTF-16.
    virtual CCA_WString GetContentW() = 0;
    /// SetContent() from UTF-16.
    virtual void SetContentW(const CA_WChar* text) = 0;
    /// The text of the element and all its descendants; empty when memory runs out.
    virtual CCA_String GetContent() = 0;
    /// Replaces all children, and deletes their nodes. The text is taken literally, not as markup;
    /// null changes nothing, in every form.
    virtual void SetContent(const char* text) = 0;

    /// The number of listed children: those that were loaded or attached.
    virtual int GetChildCount() = 0;
    /// A listed child, which stays this node's; null when `index` is out of range.
    virtual ICA_XMLNode* GetChild(int index) = 0;
    /// Takes `child` over, from wherever it was, as the last child. It is refused, and stays with
    /// its owner, when it is this node or lies above it, and when memory runs out;
    /// GetChildCount() tells.
    virtual void AppendChild(ICA_XMLNode* child) = 0;
    /// Like AppendChild(), but before the child at `index`. -1 and indexes past the end append.
    virtual void InsertChild(int index, ICA_XMLNode* child) = 0;
    /// Takes a child out of the tree.
    /// @return The child, now the caller's; null when `index` is out of range or memory runs out.
    virtual ICA_XMLNode* DetachChildAt(int index) = 0;
    /// Deletes a listed child and its element.
    virtual void DeleteChild(ICA_XMLNode* child) = 0;
    /// DetachChildAt() for a listed child.
    virtual void DetachChild(ICA_XMLNode* child) = 0;
    /// Deletes everything inside the element, text and comments included.
    virtual void RemoveAllChildren() = 0;

    /// The number of listed children with this local name.
    virtual int GetChildCountByName(const char* name) = 0;
    /// The same as GetChildCount().
    virtual int GetElementCount() = 0;
    /// One of the listed children with this local name, counted from 0; null when there are fewer.
    virtual ICA_XMLNode* GetElementByName(const char* name, int index) = 0;
    /// The first listed child with this local name, or null.
    virtual ICA_XMLNode* GetElementByName(const char* name) = 0;
    /// The same as GetChild().
    virtual ICA_XMLNode* GetElement(int index) = 0;
    /// Deletes every listed child with this local name.
    virtual void RemoveChildrenByName(const char* name) = 0;
    /// The number of listed children that SetTextNode() made text. Parsed text is never listed.
    virtual int GetTextChildCount() = 0;
    /// One of those children, counted from 0; null when there are fewer.
    virtual ICA_XMLNode* GetTextChild(int index) = 0;

    /// The number of attributes. When there is none, says so on the standard error stream.
    virtual int GetAttributeCount() = 0;
    /// Stores the name of the attribute at `index`, and the value of the first attribute of that
    /// name in any namespace. Stores nothing when `index` is out of range.
    virtual void GetAttributeAt(int index, CCA_String* name, CCA_WString* value) = 0;
    /// Adds an attribute at the end. When the element has one that is saved under the same name,
    /// that one takes the value instead, and the names xmlns and xmlns:P declare a namespace as
    /// SetAttribute() does.
    virtual void AddAttribute(const char* name, const CA_WChar* value) = 0;
    /// Adds an attribute before the one at `index`, or at the end for an index past it, as
    /// AddAttribute() does. An element without attributes takes only index 0.
    virtual void InsertAttribute(int index, const char* name, const CA_WChar* value) = 0;
    /// Removes the first attribute of exactly this name.
    virtual void RemoveAttribute(const char* name) = 0;

    /// What QueryAttributeLocal() finds, or `fallback`.
    virtual CCA_String GetAttributeLocal(const char* name, const char* fallback) = 0;
    /// SetAttribute() from the local code page.
    virtual void SetAttributeLocal(const char* name, const char* value) = 0;
    /// What QueryAttributeW() finds, or `fallback`.
    virtual CCA_WString GetAttributeW(const char* name, const CA_WChar* fallback) = 0;
    /// SetAttribute() from UTF-16.
    virtual void SetAttributeW(const char* name, const CA_WChar* value) = 0;
    /// What QueryAttribute() finds, or `fallback`.
    virtual CCA_String GetAttribute(const char* name, const char* fallback) = 0;
    /// Changes or adds an attribute. A prefix in `name` is looked up in the namespaces in scope.
    /// The names xmlns and xmlns:P declare the namespace `value` on the element instead, in place
    /// of what it declares under that prefix: whatever is in a namespace keeps it, and only names
    /// in none, or with an undeclared prefix, take the new one. The getters do not see such a
    /// declaration, and one that SetNamespace() would refuse is refused.
    virtual void SetAttribute(const char* name, const char* value) = 0;
    /// What QueryAttributeInt() finds, or `fallback`.
    virtual int GetAttributeInt(const char* name, int fallback) = 0;
    /// SetAttribute() in decimal.
    virtual void SetAttributeInt(const char* name, int value) = 0;
    /// What QueryAttributeFloat() finds, or `fallback`.
    virtual float GetAttributeFloat(const char* name, float fallback) = 0;
    /// SetAttribute() with up to four decimals, after a point whatever the locale.
    virtual void SetAttributeFloat(const char* name, float value) = 0;
    /// What QueryAttributeBool() finds, or `fallback`.
    virtual int GetAttributeBool(const char* name, int fallback) = 0;
    /// SetAttribute() with "false" for 0 and "true" for anything else.
    virtual void SetAttributeBool(const char* name, int value) = 0;
    /// 1 when there is an attribute of exactly this name, in any namespace; otherwise 0.
    virtual int HasAttribute(const char* name) = 0;

    /// QueryAttribute() in the local code page.
    virtual int QueryAttributeLocal(const char* name, CCA_String* value) = 0;
    /// QueryAttribute() as UTF-16.
    virtual int QueryAttributeW(const char* name, CCA_WString* value) = 0;
    /// Looks for an attribute, in any namespace, by `name`, then by `name` in upper case, then in
    /// lower case.
    /// @return 1 when its value was stored; 0, with `value` untouched, when there is none or memory
    ///         runs out.
    virtual int QueryAttribute(const char* name, CCA_String* value) = 0;
    /// QueryAttribute() for the integer that the value starts with, which is 0 if there is none.
    virtual int QueryAttributeInt(const char* name, int* value) = 0;
    /// The same for a number with a decimal point, or with the locale's separator.
    virtual int QueryAttributeFloat(const char* name, float* value) = 0;
    /// QueryAttribute() for "true" or "1", and "false" or "0". Any other value gives 0.
    virtual int QueryAttributeBool(const char* name, int* value) = 0;

    /// Does nothing.
    virtual void Reserved(int unused) = 0;

    /// Picks one of the nodes that an XPath 1.0 expression selects in this node's document.
    ///
    /// The expression starts at the document, not at this node, and may use the prefixes that this
    /// element declares. When the text of none of them occurs in it, and the element declares no
    /// default namespace, each element name after a slash gets the first of them.
    /// @param xpath The expression.
    /// @param count Receives the number of selected nodes, unless there are none.
    /// @param index Which of them, from 0.
    /// @return A node that the caller deletes; null on any failure, and for a namespace node. It
    ///         has no children listed and cannot select in turn. If it is no element, only its name
    ///         and content can be read.
    virtual ICA_XMLNode* SelectNode(const char* xpath, int* count, int index) = 0;
    /// The text of every node that the expression selects, as for SelectNode(), in document order;
    /// empty on any failure.
    virtual CCA_ObjArrayTemplate<CCA_WString> SelectNodeValues(const char* xpath) = 0;
};
