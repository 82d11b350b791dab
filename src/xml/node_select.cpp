// XPath queries on a wrapper.

#include "xml/node.h"
#include "xml/text.h"
#include "xml/xpath.h"

namespace tessel {

using namespace xml;

namespace {

// A namespace node dies with the selection. Some axes also stray into the DTD and its entities,
// which no edit may reach.
bool CanBeWrapped(const xmlNode* node) {
    // This test must come first: libxml2 returns a namespace as an xmlNs cast to a node, which has
    // no `parent` to read. The DTD needs naming too, because its parent is the document and the
    // climb below would accept it.
    if (node->type == XML_NAMESPACE_DECL || node->type == XML_DTD_NODE)
        return false;
    const xmlNode* above = node->parent;
    // Climbs past all enclosing elements. Content of an entity ends at its declaration and a
    // detached tree at null, so both are refused.
    while (IsOrWasElement(above))
        above = above->parent;
    return node->type == XML_DOCUMENT_NODE || (above && above->type == XML_DOCUMENT_NODE);
}

bool ReadValues(std::span<xmlNode* const> nodes, CCA_ObjArrayTemplate<CCA_WString>& values) {
    if (!values.SetSize(static_cast<int>(nodes.size())))
        return false;
    CCA_WString* value = values.GetData();
    for (const xmlNode* node : nodes) {
        const auto text = TextOf(node);
        auto wide = text ? Utf8ToWide(*text) : std::nullopt;
        // One value that fails spoils the whole result, which SelectNodeValues then empties.
        if (!wide)
            return false;
        *value++ = std::move(*wide);
    }
    return true;
}

}  // namespace

bool CCA_XmlImplementNode::CanSelect() const {
    return IsOrWasElement(Get()) && Store::Of(Get()).isOpen && !IsSelected();
}

ICA_XMLNode* CCA_XmlImplementNode::SelectNode(const char* xpath, int* count, int index) {
    if (!CanSelect() || !xpath || !count)
        return nullptr;
    const Selection selection(Get(), xpath);
    const auto nodes = selection.Nodes();
    if (nodes.empty())
        return nullptr;
    *count = static_cast<int>(nodes.size());
    // `count` is already set, so index 3 with two matches gives null and a count of 2.
    if (index < 0 || index >= *count)
        return nullptr;

    xmlNode* node = nodes[static_cast<std::size_t>(index)];
    Node* wrapper = CanBeWrapped(node) ? new Node(node) : nullptr;
    if (wrapper)
        wrapper->m_isSelected = true;
    return wrapper;
}

CCA_ObjArrayTemplate<CCA_WString> CCA_XmlImplementNode::SelectNodeValues(const char* xpath) {
    CCA_ObjArrayTemplate<CCA_WString> values;
    // The temporary selection lives until ReadValues returns, which keeps its nodes valid.
    if (CanSelect() && xpath && !ReadValues(Selection(Get(), xpath).Nodes(), values))
        values.SetSize(0);
    return values;
}

}  // namespace tessel
