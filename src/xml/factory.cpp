// The factory, and the parser, creator and reader functions, which offer its work in other shapes.

#include <cstdio>

#include <tessel/xml.h>

#include "xml/allocation.h"
#include "xml/document.h"
#include "xml/save.h"
#include "xml/text.h"

namespace tessel {
namespace {

// Turns streams into documents and documents into text or readers. Parsing goes through
// ParseDocument. Saving takes two steps: PlainText or CanonicalText builds the text, then
// WriteText sends it to a stream or ReaderOf makes a reader from it. The factory's methods, the
// parser, the creator and the free functions at the end are thin fronts over these helpers, so a
// change to a helper reaches several of them. Failure comes back as null or 0.
ICA_XMLDoc* ParseDocument(ICA_StreamReader* reader, int loadChildren) {
    auto document = reader ? CCA_XmlImplementDoc::Parse(*reader, loadChildren != 0) : nullptr;
    if (!document)
        std::fputs("parse failed.\n", stderr);
    return document.release();
}

WriterPtr PlainText(ICA_XMLDoc* document, const char* encoding) {
    // A null store gives a null text, which WriteText and ReaderOf pass on as failure.
    const xml::Store* store = CCA_XmlImplementDoc::StoreOf(document);
    return store ? xml::Serialise(*store, encoding) : nullptr;
}

WriterPtr CanonicalText(ICA_XMLDoc* document) {
    const xml::Store* store = CCA_XmlImplementDoc::StoreOf(document);
    return store ? xml::SerialiseCanonical(*store) : nullptr;
}

int WriteText(const WriterPtr& text, ICA_StreamWriter* writer) {
    // The order matters: without a complete text the writer is left untouched, and the result is 1
    // only if the flush succeeds as well as the write.
    return text && writer && Write(*writer, {text->GetBuffer(), text->GetSize()}) &&
           FlushChecked(*writer);
}

ICA_StreamReader* ReaderOf(const WriterPtr& text) {
    return text ? DetachToReader(*text).release() : nullptr;
}

class CCA_XmlImplementParser final : public CCA_Object, public ICA_XMLParser {
public:
    ICA_XMLDoc* Parse(ICA_StreamReader* reader, int loadChildren) override {
        return ParseDocument(reader, loadChildren);
    }
};

class CCA_XmlImplementCreator final : public CCA_Object, public ICA_XMLCreator {
public:
    // Only the pointer is kept and no destructor frees it, so the document must still exist at
    // each save.
    explicit CCA_XmlImplementCreator(ICA_XMLDoc* document) : m_document(document) {}

    void SetEncoding(const char* encoding) override {
        m_encoding = CCA_String(encoding);
        // Worked out afresh on each call: "UTF-8" whose copy came out empty sets the flag, while
        // null, "" or a later good copy clears it.
        m_lostEncoding = encoding && *encoding != 0 && m_encoding.IsEmpty();
    }

    CCA_String GetEncoding() override { return m_encoding; }

    int Save(ICA_StreamWriter* writer) override {
        return !m_lostEncoding && WriteText(PlainText(m_document, m_encoding), writer);
    }

    int SaveCanonical(ICA_StreamWriter* writer) override {
        // The canonical form takes no encoding, so a lost one does not stop it.
        return WriteText(CanonicalText(m_document), writer);
    }

private:
    ICA_XMLDoc* m_document;
    CCA_String m_encoding;
    // Memory ran out for the name, and saving in another encoding would pass for success.
    bool m_lostEncoding = false;
};

}  // namespace
}  // namespace tessel

using namespace tessel;

ICA_XMLParser::~ICA_XMLParser() = default;
ICA_XMLCreator::~ICA_XMLCreator() = default;

CCA_XMLFactory::CCA_XMLFactory() {
    xml::StartLibxml();
}

CCA_XMLFactory::~CCA_XMLFactory() {
    xml::StopLibxml();
}

ICA_XMLDoc* CCA_XMLFactory::CreateXMLDoc() {
    return CCA_XmlImplementDoc::Create().release();
}

ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const char* name) {
    return CCA_XmlImplementNode::Create(name).release();
}

ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const char* name, const char* href, const char* prefix) {
    // Also null when the namespace is refused: the name "a:b" has a prefix already, and a null
    // href declares nothing.
    return CCA_XmlImplementNode::Create(name, href, prefix).release();
}

ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const CA_WChar* name) {
    const auto utf8 = xml::WideToUtf8(name);
    // The conversion takes null for empty text, so without the test of the name itself a null
    // would go on as an empty name.
    return name && utf8 ? CreateXMLNode(*utf8) : nullptr;
}

ICA_XMLNode* CCA_XMLFactory::CreateXMLNode(const CA_WChar* name, const char* href,
                                           const char* prefix) {
    const auto utf8 = xml::WideToUtf8(name);
    return name && utf8 ? CreateXMLNode(*utf8, href, prefix) : nullptr;
}

ICA_XMLParser* CCA_XMLFactory::CreateXMLParser() {
    return new CCA_XmlImplementParser;
}

ICA_XMLCreator* CCA_XMLFactory::CreateXMLCreator(ICA_XMLDoc* document) {
    return new CCA_XmlImplementCreator(document);
}

ICA_XMLDoc* CCA_XMLFactory::ParseXMLDoc(ICA_StreamReader* reader, int loadChildren) {
    return ParseDocument(reader, loadChildren);
}

int CCA_XMLFactory::SaveXMLDoc(ICA_XMLDoc* document, ICA_StreamWriter* writer,
                               const char* encoding) {
    // The encoding is passed straight on without a copy, so the creator's check for a lost one has
    // no counterpart here.
    return WriteText(PlainText(document, encoding), writer);
}

int CCA_XMLFactory::SaveXMLDocCanonical(ICA_XMLDoc* document, ICA_StreamWriter* writer) {
    return WriteText(CanonicalText(document), writer);
}

ICA_StreamReader* CA_CreateReaderFromXMLDoc(ICA_XMLDoc* document) {
    return ReaderOf(PlainText(document, "UTF-8"));
}

ICA_StreamReader* CA_CreateCanonicalReaderFromXMLDoc(ICA_XMLDoc* document) {
    return ReaderOf(CanonicalText(document));
}
