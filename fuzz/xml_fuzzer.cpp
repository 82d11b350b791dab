// Parses the input twice, edits and queries the two documents, and saves them. The edits are read
// from the input's end backwards, so any XML file is a seed. Every text saved must be well-formed,
// and read back with every name in the namespace that the edits gave it.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <libxml/parser.h>

#include <tessel/context.h>
#include <tessel/xml.h>

#include "support.h"
#include "xml/document.h"

namespace tessel::fuzz {
namespace {

using Doc = std::unique_ptr<ICA_XMLDoc>;
using Node = std::unique_ptr<ICA_XMLNode>;

constexpr std::array kNames = {"a",       "b",        "p:a",       "q:b",        "id",
                               "xml:id",  "xml:lang", "K",         "xmlns",      "xmlns:p",
                               "xmlns:q", "q:a",      "xmlns:xml", "xmlns:xmlns"};
constexpr std::array kPrefixes = {"p", "q", "xml", "", static_cast<const char*>(nullptr)};
constexpr std::array kHrefs = {"urn:p",
                               "urn:q",
                               "",
                               static_cast<const char*>(nullptr),
                               "http://www.w3.org/XML/1998/namespace",
                               "http://www.w3.org/2000/xmlns/"};
constexpr std::array kWideHrefs = {u"urn:p", u"urn:q", u"",
                                   u"http://www.w3.org/XML/1998/namespace"};
constexpr std::array kEncodings = {"", "UTF-8", "UTF-16", "GB18030", "ISO-8859-1"};
constexpr std::array kQueries = {"/",
                                 "//*",
                                 "//node()",
                                 "//@*",
                                 "//namespace::*",
                                 "/*/*[@*=.]",
                                 "id(//@*)",
                                 "//p:a|//b",
                                 "/*/*/..",
                                 "(//*)[last()]/preceding::node()",
                                 "/*/*[1]/following::node()"};

CCA_XMLFactory& Factory() {
    return *CCA_Context::Get()->GetXMLFactory();
}

class Editor {
public:
    explicit Editor(Input input) : m_script(input) {
        bool isParsed = false;
        for (Doc& document : m_documents) {
            document.reset(Factory().ParseXMLDoc(ReaderOf(input).get(), Byte() % 4));
            isParsed |= document != nullptr;
            if (!document)
                document.reset(Factory().CreateXMLDoc());
        }
        // What the parser repairs in a damaged text may be saved as it came.
        m_isSound = !isParsed || ParseStrictly(input) != nullptr;
    }

    void Run() {
        constexpr int kMostSteps = 48;
        for (int step = 0; step < kMostSteps && !m_script.empty(); ++step) {
            ICA_XMLNode& node = AnyNode();
            switch (Byte() % 5) {
                case 0:
                    Move(node);
                    break;
                case 1:
                    Remove(node);
                    break;
                case 2:
                    Change(node);
                    break;
                case 3:
                    Query(node);
                    break;
                default:
                    UseDocument(node);
            }
        }
        for (const Doc& document : m_documents)
            Save(*document);
    }

private:
    int Byte() {
        if (m_script.empty())
            return 0;
        const int byte = m_script.back();
        m_script = m_script.first(m_script.size() - 1);
        return byte;
    }

    int Index() { return Byte() % 6 - 1; }

    template <class Choices>
    auto OneOf(Choices& choices) -> decltype(choices[0]) {
        return choices[static_cast<std::size_t>(Byte()) % choices.size()];
    }

    std::string Text() {
        std::string text(static_cast<std::size_t>(Byte() % 24), 0);
        std::generate(text.rbegin(), text.rend(), [&] { return static_cast<char>(Byte()); });
        return text;
    }

    // A root, one of ours or a new node; then perhaps one below it.
    ICA_XMLNode& AnyNode() {
        const int kind = Byte() % 4;
        ICA_XMLNode* node = nullptr;
        if (kind < 2)
            node = OneOf(m_documents)->GetRoot();
        else if (kind == 2 && !m_owned.empty())
            node = OneOf(m_owned).get();
        if (!node && Byte() % 2 == 0)
            node = Own(Factory().CreateXMLNode(OneOf(kNames), OneOf(kHrefs), OneOf(kPrefixes)));
        if (!node)
            node = Own(Factory().CreateXMLNode(OneOf(kNames)));
        for (int depth = Byte() % 4; depth > 0 && node->GetChildCount() > 0; --depth)
            node = node->GetChild(Byte() % node->GetChildCount());
        return *node;
    }

    ICA_XMLNode* Own(ICA_XMLNode* node) {
        if (node)
            m_owned.emplace_back(node);
        return node;
    }

    void Disown(const ICA_XMLNode* node) {
        const auto owned = std::ranges::find(m_owned, node, &Node::get);
        if (owned != m_owned.end()) {
            static_cast<void>(owned->release());
            m_owned.erase(owned);
        }
    }

    void Move(ICA_XMLNode& parent) {
        ICA_XMLNode& child = AnyNode();
        const int count = parent.GetChildCount();
        parent.InsertChild(Index(), &child);
        if (parent.GetChildCount() > count)
            Disown(&child);
    }

    void Remove(ICA_XMLNode& node) {
        switch (Byte() % 7) {
            case 0:
                return node.DeleteChild(&AnyNode());
            case 1:
                return node.DeleteChild(node.GetChild(Index()));
            case 2:
                return node.RemoveChildrenByName(OneOf(kNames));
            case 3:
                return node.RemoveAllChildren();
            case 4:
                return node.RemoveAttribute(OneOf(kNames));
            case 5:
                Own(node.DetachChildAt(Index()));
                return;
            default:
                std::erase_if(m_owned, [&](const Node& own) { return own.get() == &node; });
        }
    }

    void Change(ICA_XMLNode& node) {
        const char* name = OneOf(kNames);
        const char* prefix = OneOf(kPrefixes);
        switch (Byte() % 9) {
            case 0:
                return node.SetContent(Text().c_str());
            case 1:
                return node.SetAttribute(name, Text().c_str());
            case 2:
                return node.InsertAttribute(Index(), name, u"中");
            case 7:
                return node.SetAttribute(name, OneOf(kHrefs));
            case 8:
                return node.AddAttribute(name, OneOf(kWideHrefs));
            case 3:
                return node.SetNamespace(OneOf(kHrefs), prefix);
            case 4:
                return node.CopyNamespace(&AnyNode());
            case 5:
                return node.SetTextNode(Byte() % 2);
            default:
                return node.LoadChildren(Byte() % 2);
        }
    }

    void Query(ICA_XMLNode& node) {
        const std::string xpath = Byte() % 4 == 0 ? Text() : OneOf(kQueries);
        int count = 0;
        node.SelectNodeValues(xpath.c_str());
        Own(node.SelectNode(xpath.c_str(), &count, Byte() % 8));

        CCA_String name;
        CCA_WString value;
        node.GetAttributeAt(Index(), &name, &value);
        node.GetAttributeFloat(name, 0);
        node.GetContentLocal();
        node.GetNameW();
    }

    void UseDocument(ICA_XMLNode& node) {
        Doc& document = OneOf(m_documents);
        switch (Byte() % 3) {
            case 0:
                return Save(*document);
            case 1:
                return document.reset(Factory().CreateXMLDoc());
            default:
                document->SetRoot(&node);
                if (document->GetRoot() == &node)
                    Disown(&node);
        }
    }

    void Save(ICA_XMLDoc& document) {
        const WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter());
        const bool saved = Factory().SaveXMLDoc(&document, writer.get(), OneOf(kEncodings));
        Require(saved == (writer->GetSize() > 0), "a save writes exactly when it succeeds");
        if (saved && m_isSound)
            ReadBack(document, {writer->GetBuffer(), writer->GetSize()});
        const ReaderPtr canonical(CA_CreateCanonicalReaderFromXMLDoc(&document));
        const unsigned int size = canonical ? canonical->GetSize() : 0;
        const auto text = Buffer<std::uint8_t>::Allocate(size);
        if (size > 0 && text && canonical->ReadBlock(text.data(), size) && m_isSound)
            ReadBack(document, text.span());
    }

    // Checks that a saved text is well-formed, and that each name that is in a namespace in the
    // tree has that namespace and local name in the text. A name in no namespace takes the default
    // of where it is, and one that keeps an undeclared prefix whatever the text gives it.
    static void ReadBack(ICA_XMLDoc& document, Input text) {
        const xmlDoc* tree = CCA_XmlImplementDoc::StoreOf(&document)->Document();
        if (!IsComparable(tree))
            return;
        // Strictly, as the library's parser takes UTF-16 for damaged text.
        const PlainDoc again = ParseStrictly(text);
        Check(text, again != nullptr, "a saved text is well-formed");
        const std::vector<Tag> wanted = Tags(tree, true);
        const std::vector<Tag> found = Tags(again.get(), false);
        Check(text, wanted.size() == found.size(), "a saved text has every element");
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            Check(text, wanted[i].name.empty() || wanted[i].name == found[i].name,
                  "a saved element keeps its namespace");
            Check(text, wanted[i].attributes.size() == found[i].attributes.size(),
                  "a saved element has every attribute");
            std::vector<std::string> named;
            std::ranges::copy_if(wanted[i].attributes, std::back_inserter(named),
                                 [](const std::string& name) { return !name.empty(); });
            Check(text, std::ranges::includes(found[i].attributes, named),
                  "a saved attribute keeps its namespace");
        }
    }

    // Shows the text that breaks a promise.
    static void Check(Input text, bool ok, const char* what) {
        if (!ok)
            std::fwrite(text.data(), 1, text.size(), stderr);
        Require(ok, what);
    }

    using PlainDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

    // Null for a text that is not well-formed.
    static PlainDoc ParseStrictly(Input text) {
        return {xmlReadMemory(reinterpret_cast<const char*>(text.data()),
                              static_cast<int>(text.size()), nullptr, nullptr,
                              XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET),
                xmlFreeDoc};
    }

    // Leaves out what a text reads differently by design: the entities and defaults of a DTD,
    // references to entities that none declares, an element turned to text at the top, and a
    // namespace URI that was read with a less-than sign, an ampersand or a control character,
    // which libxml2 saves as they are.
    static bool IsComparable(const xmlDoc* tree) {
        if (tree->intSubset || !xmlDocGetRootElement(tree))
            return false;
        for (const xmlNode* node = tree->children; node; node = node->next) {
            if (node->type == XML_TEXT_NODE)
                return false;
        }
        bool isComparable = true;
        Walk(tree, [&](const xmlNode* node) {
            isComparable &= node->type != XML_ENTITY_REF_NODE;
            for (const xmlNs* ns = node->nsDef; node->type == XML_ELEMENT_NODE && ns;
                 ns = ns->next) {
                for (const xmlChar* c = ns->href; c && *c; ++c)
                    isComparable &= *c >= ' ' && *c != '<' && *c != '&';
            }
        });
        return isComparable;
    }

    // Visits the nodes below the document's, entering elements only.
    static void Walk(const xmlDoc* tree, auto visit) {
        const xmlNode* top = reinterpret_cast<const xmlNode*>(tree);
        for (const xmlNode* node = top->children; node;) {
            visit(node);
            if (node->type == XML_ELEMENT_NODE && node->children) {
                node = node->children;
                continue;
            }
            while (node->parent != top && !node->next)
                node = node->parent;
            node = node->next;
        }
    }

    struct Tag {
        std::string name;
        // Sorted, as the canonical form has them.
        std::vector<std::string> attributes;
    };

    // The names of every element, with its attributes; in the tree, a name that may take any
    // namespace is empty.
    static std::vector<Tag> Tags(const xmlDoc* tree, bool isTree) {
        const auto name = [&](const xmlNs* ns, const xmlChar* local, bool isAttribute) {
            const char* text = reinterpret_cast<const char*>(local);
            const bool isFree = !ns || !ns->href || (!ns->prefix && !isAttribute && !*ns->href);
            if (isTree && isFree && (!isAttribute || std::strchr(text, ':')))
                return std::string();
            return (isFree ? std::string() : reinterpret_cast<const char*>(ns->href)) + " " + text;
        };
        std::vector<Tag> tags;
        Walk(tree, [&](const xmlNode* node) {
            if (node->type != XML_ELEMENT_NODE)
                return;
            Tag& tag = tags.emplace_back(Tag{name(node->ns, node->name, false), {}});
            for (const xmlAttr* attribute = node->properties; attribute;
                 attribute = attribute->next)
                tag.attributes.push_back(name(attribute->ns, attribute->name, true));
            std::ranges::sort(tag.attributes);
        });
        return tags;
    }

    Input m_script;
    // Whether the documents hold only what a well-formed text and the edits gave them.
    bool m_isSound = false;
    // The documents die first, which is the harder order.
    std::vector<Node> m_owned;
    std::array<Doc, 2> m_documents;
};

}  // namespace

void Run(Input input) {
    Editor(input).Run();
}

}  // namespace tessel::fuzz
