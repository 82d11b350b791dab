// Evaluating XPath expressions.
#pragma once

#include <span>

#include <libxml/xpath.h>

#include "xml/libxml.h"

namespace tessel::xml {

// The nodes that an expression selects in the document of `scope`, whose namespace declarations it
// may use; none on any failure. The document must not change while the selection lives.
class Selection {
public:
    Selection(const xmlNode* scope, const char* expression);

    std::span<xmlNode* const> Nodes() const;

private:
    std::unique_ptr<xmlXPathObject, Calls<xmlXPathFreeObject>> m_result;
};

// Drops a document's tables of IDs and references to them. libxml2 cannot be trusted to keep them
// free of dead attributes, so IDs are indexed only for the length of a query that needs them.
void ForgetIds(xmlDoc* document);

}  // namespace tessel::xml
