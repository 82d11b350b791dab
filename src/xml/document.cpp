/*
 * Puts a document object on top of a store that is either empty or parsed from a reader, and marks
 * the store as open while that object lives. Both factories hold the store themselves until the
 * document's top node keeps it alive.
 */
#include "xml/document.h"

#include "xml/parse.h"

ICA_XMLDoc::~ICA_XMLDoc() = default;

namespace tessel {

CCA_XmlImplementDoc::CCA_XmlImplementDoc(xml::Store& store)
    : m_store(store), m_top(xml::AsNode(store.Document())) {
    m_store.isOpen = true;
}

CCA_XmlImplementDoc::~CCA_XmlImplementDoc() {
    // Detached nodes may keep the store, but should not keep the whole tree.
    m_store.isOpen = false;
    m_top.DeleteContent();
}

std::unique_ptr<CCA_XmlImplementDoc> CCA_XmlImplementDoc::Create() {
    const xml::Store::Ptr store = xml::Store::CreateEmpty();
    return store ? MakeUnique<CCA_XmlImplementDoc>(*store) : nullptr;
}

std::unique_ptr<CCA_XmlImplementDoc> CCA_XmlImplementDoc::Parse(ICA_StreamReader& reader,
                                                                bool loadChildren) {
    const xml::Store::Ptr store = xml::Parse(reader);
    auto document = store ? MakeUnique<CCA_XmlImplementDoc>(*store) : nullptr;
    // When loading fails, the document is destroyed on return, and its content with it.
    return document && document->m_top.Load(loadChildren) ? std::move(document) : nullptr;
}

const xml::Store* CCA_XmlImplementDoc::StoreOf(ICA_XMLDoc* document) {
    // The cast gives null both for null and for a foreign implementation.
    const auto* ours = dynamic_cast<CCA_XmlImplementDoc*>(document);
    return ours ? &ours->m_store : nullptr;
}

}  // namespace tessel
