// The document behind ICA_XMLDoc.
#pragma once

#include <tessel/xml.h>

#include "xml/node.h"

namespace tessel {

class CCA_XmlImplementDoc final : public CCA_Object, public ICA_XMLDoc {
public:
    explicit CCA_XmlImplementDoc(xml::Store& store);
    ~CCA_XmlImplementDoc() override;

    // Both give null on failure.
    [[nodiscard]] static std::unique_ptr<CCA_XmlImplementDoc> Create();
    [[nodiscard]] static std::unique_ptr<CCA_XmlImplementDoc> Parse(ICA_StreamReader& reader,
                                                                    bool loadChildren);

    // Null for a null document, and for one that is not this library's.
    static const xml::Store* StoreOf(ICA_XMLDoc* document);

    ICA_XMLNode* GetRoot() override { return m_top.GetChild(0); }
    void SetRoot(ICA_XMLNode* root) override { m_top.ReplaceRoot(root); }
    int IsModified() override { return m_store.modified; }
    void SetModified(int modified) override { m_store.modified = modified; }

private:
    xml::Store& m_store;
    // The wrapper of the document node, which keeps the store alive.
    CCA_XmlImplementNode m_top;
};

}  // namespace tessel
