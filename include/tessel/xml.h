/// @file
/// XML documents: creating, parsing and saving them.
#pragma once

#include <tessel/stream.h>
#include <tessel/xml_node.h>

/// An XML document, for one thread at a time. Delete it before the context is destroyed.
class TESSEL_API ICA_XMLDoc {
public:
    /// Deletes the root, and every node listed below it.
    virtual ~ICA_XMLDoc();
    /// The root element, which stays the document's; null when there is none.
    virtual ICA_XMLNode* GetRoot() = 0;
    /// Takes `root` over, from wherever it was, and deletes the previous root. Does nothing for
    /// null, for the current root and when memory runs out; GetRoot() tells.
    virtual void SetRoot(ICA_XMLNode* root) = 0;
    /// The modified flag: 0 at first and 1 after an edit. Saving does not clear it.
    virtual int IsModified() = 0;
    /// Stores the modified flag.
    virtual void SetModified(int modified) = 0;
};

/// A parser. It keeps nothing between calls.
class TESSEL_API ICA_XMLParser {
public:
    /// The same as CCA_XMLFactory::ParseXMLDoc().
    virtual ICA_XMLDoc* Parse(ICA_StreamReader* reader, int loadChildren) = 0;
    virtual ~ICA_XMLParser();
};

/// Saves one document, which must outlive it.
class TESSEL_API ICA_XMLCreator {
public:
    /// Names the encoding for Save(); null or empty for the document's own.
    virtual void SetEncoding(const char* encoding) = 0;
    /// The name that was set; empty at first.
    virtual CCA_String GetEncoding() = 0;
    /// The same as CCA_XMLFactory::SaveXMLDoc().
    virtual int Save(ICA_StreamWriter* writer) = 0;
    /// The same as CCA_XMLFactory::SaveXMLDocCanonical().
    virtual int SaveCanonical(ICA_StreamWriter* writer) = 0;
    virtual ~ICA_XMLCreator();
};

/// Makes, parses and saves XML; get it from CCA_Context::GetXMLFactory(). It has no state, so any
/// thread may use it. The caller deletes what it returns, and null also means that memory ran out.
///
/// While the context lives, libxml2 allocates through the memory manager in the whole process.
class TESSEL_API CCA_XMLFactory : public CCA_Object {
public:
    CCA_XMLFactory(const CCA_XMLFactory&) = delete;
    CCA_XMLFactory& operator=(const CCA_XMLFactory&) = delete;

    /// A document without a root.
    ICA_XMLDoc* CreateXMLDoc();

    /// An element that is in no document yet; null for a null name.
    ICA_XMLNode* CreateXMLNode(const char* name);
    /// The same, in a namespace that is declared on it as by ICA_XMLNode::SetNamespace(); null
    /// when that refuses it, as for a name that has a prefix of its own.
    ICA_XMLNode* CreateXMLNode(const char* name, const char* href, const char* prefix);
    /// An element with a UTF-16 name.
    ICA_XMLNode* CreateXMLNode(const CA_WChar* name);
    /// An element with a UTF-16 name, in a namespace that is declared on it.
    ICA_XMLNode* CreateXMLNode(const CA_WChar* name, const char* href, const char* prefix);

    /// A parser.
    ICA_XMLParser* CreateXMLParser();
    /// A creator that borrows `document`.
    ICA_XMLCreator* CreateXMLCreator(ICA_XMLDoc* document);

    /// Parses from the reader's position to its end, and repairs what damage it can.
    ///
    /// Control bytes that XML forbids are read as spaces, which rules out UTF-16. Each sequence of
    /// bytes that is not UTF-8 in a document that names no other encoding is read as U+FFFD, as
    /// are those in names and texts that callers set; in the names that the DTD declares, or that
    /// refer to an entity, it fails the parse. Nothing external is ever loaded.
    /// @param reader The text; it is not kept.
    /// @param loadChildren Nonzero to list the children of every element at once.
    /// @return Null, with "parse failed." on the standard error stream, when there is no root
    ///         element, a read fails or a limit is passed. Safe are 256 levels of elements, 4096
    ///         attributes or namespaces on one and 128 defaults from the DTD, 1 GB in one text, and
    ///         entities that expand to 1 MiB or to ten times the document.
    ICA_XMLDoc* ParseXMLDoc(ICA_StreamReader* reader, int loadChildren);

    /// Writes a document with an XML declaration, and adds no indentation.
    /// @param document A document that this library made.
    /// @param writer Gets the text in one block.
    /// @param encoding Null or empty for the one that the document declared, or else UTF-8.
    /// @return 0 on failure, which includes an encoding that cannot spell a name, a comment or a
    ///         processing instruction of the document.
    int SaveXMLDoc(ICA_XMLDoc* document, ICA_StreamWriter* writer, const char* encoding);
    /// Writes a document as Canonical XML 1.0 without comments. The entities and default
    /// attributes of its DTD are written out, within the limits of ParseXMLDoc().
    /// It needs 150 KiB of stack at most, whatever the tree, so any thread can run it.
    /// @return 0 on failure, which includes a document that has no root, a relative namespace URI,
    ///         a reference to an external or undeclared entity in its text, or elements nested
    ///         more than 500 deep (a parsed document is never that deep).
    int SaveXMLDocCanonical(ICA_XMLDoc* document, ICA_StreamWriter* writer);

private:
    friend class CCA_Context;

    CCA_XMLFactory();
    ~CCA_XMLFactory();
};

/// Saves a document into memory as UTF-8.
/// @return A reader that the caller deletes; null on failure.
TESSEL_API ICA_StreamReader* CA_CreateReaderFromXMLDoc(ICA_XMLDoc* document);
/// The same in canonical form.
TESSEL_API ICA_StreamReader* CA_CreateCanonicalReaderFromXMLDoc(ICA_XMLDoc* document);
