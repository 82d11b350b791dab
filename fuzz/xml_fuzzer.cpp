// Parses the input twice, edits and queries the two documents, and saves them. The edits are read
// from the input's end backwards, so any XML file is a seed.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <tessel/context.h>
#include <tessel/xml.h>

#include "support.h"

namespace tessel::fuzz {
namespace {

using Doc = std::unique_ptr<ICA_XMLDoc>;
using Node = std::unique_ptr<ICA_XMLNode>;

constexpr std::array kNames = {"a", "b", "p:a", "q:b", "id", "xml:id", "xml:lang", "K"};
constexpr std::array kPrefixes = {"p", "q", "xml", "", static_cast<const char*>(nullptr)};
constexpr std::array kHrefs = {"urn:p", "urn:q", "", static_cast<const char*>(nullptr)};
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
        for (Doc& document : m_documents) {
            document.reset(Factory().ParseXMLDoc(ReaderOf(input).get(), Byte() % 4));
            if (!document)
                document.reset(Factory().CreateXMLDoc());
        }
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
        if (!node)
            node = m_owned.emplace_back(Factory().CreateXMLNode(OneOf(kNames))).get();
        for (int depth = Byte() % 4; depth > 0 && node->GetChildCount() > 0; --depth)
            node = node->GetChild(Byte() % node->GetChildCount());
        return *node;
    }

    void Own(ICA_XMLNode* node) {
        if (node)
            m_owned.emplace_back(node);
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
                return Own(node.DetachChildAt(Index()));
            default:
                std::erase_if(m_owned, [&](const Node& own) { return own.get() == &node; });
        }
    }

    void Change(ICA_XMLNode& node) {
        const char* name = OneOf(kNames);
        const char* prefix = OneOf(kPrefixes);
        switch (Byte() % 7) {
            case 0:
                return node.SetContent(Text().c_str());
            case 1:
                return node.SetAttribute(name, Text().c_str());
            case 2:
                return node.InsertAttribute(Index(), name, u"中");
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
        delete CA_CreateCanonicalReaderFromXMLDoc(&document);
    }

    Input m_script;
    // The documents die first, which is the harder order.
    std::vector<Node> m_owned;
    std::array<Doc, 2> m_documents;
};

}  // namespace

void Run(Input input) {
    Editor(input).Run();
}

}  // namespace tessel::fuzz
