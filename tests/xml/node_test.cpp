/*
 * Checks how a tree of node wrappers answers lookups and takes edits, and whether the saved text
 * follows. Most tests parse a short document, edit it through the root, then compare the listed
 * child elements with the saved text, because the list of wrappers and the element tree could
 * drift apart. A node made with New passes to the tree once an insertion succeeds. Edits must set
 * the document's modified flag; loading and refused calls must leave it alone.
 */
#include "xml_test.h"

namespace tessel::test {
namespace {

using XmlNode = XmlTest;

TEST_F(XmlNode, ChildrenAreLoadedOnRequest) {
    const Doc document = Parse("<r><a><x><y/></x></a>text<!--c--><b/><a><z><w/></z></a></r>", 0);
    ICA_XMLNode* root = document->GetRoot();
    EXPECT_EQ(root->GetChildCount(), 0);

    // The three-argument call lists r's elements but not its text, and goes one level into the
    // second a: z is wrapped, while z's own children and the first a's are not.
    root->LoadChildByName("a", 1, 0);
    EXPECT_EQ(Listed(root), "aba");
    EXPECT_EQ(root->GetTextChildCount(), 0);
    EXPECT_EQ(Listed(root->GetChild(0)), "");
    ICA_XMLNode* z = root->GetChild(2)->GetChild(0);
    EXPECT_EQ(Listed(z), "");

    root->LoadChildByName("a", 1);
    EXPECT_EQ(Listed(root->GetChild(0)->GetChild(0)), "y");

    // Loading the rest must keep wrappers already handed out, or z would dangle; its own list is
    // filled in instead.
    root->LoadChildren(1);
    EXPECT_EQ(root->GetChild(2)->GetChild(0), z);
    EXPECT_EQ(Listed(z), "w");
    EXPECT_FALSE(document->IsModified());
}

TEST_F(XmlNode, LookupsUseTheLocalName) {
    const Doc document = Parse("<r xmlns:o='urn:o'><o:Page/><page/></r>");
    ICA_XMLNode* root = document->GetRoot();
    // No namespace is given, so the colon stays part of this name: GetNameW returns it whole,
    // GetName just what follows the colon. Lookups compare that last part, case-sensitively, so a
    // search for o:Page finds nothing.
    ICA_XMLNode* created = Factory().CreateXMLNode(u"页:Page");
    root->AppendChild(created);
    EXPECT_EQ(created->GetName(), "Page");
    EXPECT_EQ(created->GetNameW(), u"页:Page");
    EXPECT_EQ(root->GetElementByName("Page")->GetNameW(), u"Page");
    EXPECT_EQ(root->GetChildCountByName("Page"), 2);
    EXPECT_EQ(root->GetChildCountByName("o:Page"), 0);
    EXPECT_EQ(root->GetElementByName("Page", 1), created);
    EXPECT_EQ(root->GetElement(root->GetElementCount() - 1), created);

    root->RemoveChildrenByName("Page");
    EXPECT_EQ(Listed(root), "page");
    EXPECT_EQ(Body(document), "<r xmlns:o=\"urn:o\"><page/></r>");
}

TEST_F(XmlNode, InsertingKeepsTheListAndTheTreeInStep) {
    const struct {
        int index;
        const char* listed;
        const char* saved;
    } cases[] = {
        {0, "nab", "<r>1<n/><a/>2<b/>3</r>"},  {1, "anb", "<r>1<a/>2<n/><b/>3</r>"},
        {2, "abn", "<r>1<a/>2<b/>3<n/></r>"},  {9, "abn", "<r>1<a/>2<b/>3<n/></r>"},
        {-1, "abn", "<r>1<a/>2<b/>3<n/></r>"},
    };
    // The index counts listed elements, not texts: 0 puts n right before a, behind the text 1, and
    // 1 puts it right before b, behind the text 2. Both -1 and an index past the end, such as 9,
    // append behind the text 3.
    for (const auto& [index, listed, saved] : cases) {
        const Doc document = Parse("<r>1<a/>2<b/>3</r>");
        document->GetRoot()->InsertChild(index, New("n"));
        EXPECT_EQ(Listed(document->GetRoot()), listed);
        EXPECT_EQ(Body(document), saved);
    }
}

TEST_F(XmlNode, AttachingAListedChildMovesIt) {
    const Doc document = Parse("<r><a/><b/><c/></r>");
    ICA_XMLNode* root = document->GetRoot();
    // The index is counted while a is still listed, so 2 means before c and gives bac; taking a
    // out first would give bca.
    root->InsertChild(2, root->GetChild(0));
    root->InsertChild(1, root->GetChild(1));
    EXPECT_EQ(Listed(root), "bac");
    root->GetChild(2)->AppendChild(root->GetChild(0));
    root->AppendChild(root->GetChild(0));
    EXPECT_EQ(Listed(root), "ca");
    EXPECT_EQ(Body(document), "<r><c><b/></c><a/></r>");
}

TEST_F(XmlNode, BadArgumentsChangeNothing) {
    const Doc document = Parse("<r k=\"v\"><a><b/></a></r>");
    ICA_XMLNode* root = document->GetRoot();
    // Stays owned by the test: if a refused call attached it, it would be freed twice.
    const Node stranger(New("s"));
    for (const int index : {-2, -1, 1}) {
        EXPECT_FALSE(root->GetChild(index));
        EXPECT_FALSE(root->DetachChildAt(index));
        EXPECT_FALSE(root->GetElementByName("a", index));
        EXPECT_FALSE(root->GetTextChild(index));
    }
    // The second node, b, is a grandchild of r, and these calls act on direct children.
    for (ICA_XMLNode* node :
         {stranger.get(), root->GetChild(0)->GetChild(0), static_cast<ICA_XMLNode*>(nullptr)}) {
        root->DeleteChild(node);
        root->DetachChild(node);
    }
    root->InsertChild(-2, stranger.get());
    root->AppendChild(nullptr);
    root->CopyNamespace(nullptr);
    root->SetNamespace(nullptr, "p");
    root->SetNamespace("", "p");
    root->RemoveChildrenByName("none");
    root->RemoveChildrenByName(nullptr);
    root->RemoveAttribute("K");
    root->SetAttribute(nullptr, "v");
    // A lone high surrogate is not valid UTF-16, so the value is refused whole and k keeps v.
    root->SetAttributeW("k", u"\xd800");
    root->SetContentW(u"\xd800");
    root->InsertAttribute(-1, "n", u"v");
    root->InsertAttribute(0, "", u"v");
    root->Reserved(1);
    EXPECT_FALSE(root->QueryAttribute(nullptr, nullptr));
    EXPECT_FALSE(New(nullptr));
    EXPECT_FALSE(Factory().CreateXMLNode("e", nullptr, nullptr));
    EXPECT_FALSE(Factory().CreateXMLNode(u"e", "", "e"));
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(Body(document), "<r k=\"v\"><a><b/></a></r>");
}

TEST_F(XmlNode, EveryEditSetsTheModifiedFlag) {
    using Edit = void (*)(ICA_XMLNode*);
    // Each edit gets an element a with attribute k and one child b. Those that leave the text as
    // it was, such as SetTextNode(0), count as edits too.
    const Edit edits[] = {
        [](auto* n) { n->SetNamespace("urn:n", "n"); },
        [](auto* n) { n->CopyNamespace(n); },
        [](auto* n) { n->SetTextNode(0); },
        [](auto* n) { n->SetContent("x"); },
        [](auto* n) { n->AppendChild(New("x")); },
        [](auto* n) { delete n->DetachChildAt(0); },
        [](auto* n) { n->DeleteChild(n->GetChild(0)); },
        [](auto* n) { n->RemoveAllChildren(); },
        [](auto* n) { n->RemoveChildrenByName("b"); },
        [](auto* n) { n->AddAttribute("x", u""); },
        [](auto* n) { n->InsertAttribute(0, "x", u""); },
        [](auto* n) { n->RemoveAttribute("k"); },
        [](auto* n) { n->SetAttribute("k", "v"); },
    };
    for (const Edit& edit : edits) {
        const Doc document = Parse("<r/>");
        document->GetRoot()->AppendChild(Parse("<a k='v'><b/></a>")->GetRoot());
        // Appending has already set the flag, so it is cleared to make the edit under test the one
        // that sets it.
        document->SetModified(0);
        edit(document->GetRoot()->GetChild(0));
        EXPECT_EQ(document->IsModified(), 1) << &edit - edits;
    }
}

TEST_F(XmlNode, ContentIsLiteralTextInEveryForm) {
    const Doc document = Parse("<r>a<b>b<![CDATA[<c>]]></b><!--no-->d</r>");
    ICA_XMLNode* root = document->GetRoot();
    EXPECT_EQ(root->GetContent(), "ab<c>d");

    // The argument is text, not markup: even the ampersand that already begins an entity is
    // escaped again on saving.
    root->SetContent("<&amp;");
    EXPECT_EQ(root->GetContent(), "<&amp;");
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(Body(document), "<r>&lt;&amp;amp;</r>");

    root->SetContentW(u"中\U0001F600");
    EXPECT_EQ(root->GetContentLocal(), "中\U0001F600");
    root->SetContentLocal("é");
    root->SetContent(nullptr);
    root->SetContentW(nullptr);
    root->SetContentLocal(nullptr);
    EXPECT_EQ(root->GetContentW(), u"é");
    // U+0001 is not allowed in XML and is dropped, the tab is kept, and \xe9 opens a UTF-8
    // sequence that z cannot continue, so it becomes U+FFFD.
    root->SetContent("a\x01\t\xe9z");
    EXPECT_EQ(root->GetContent(), "a\t\uFFFDz");
    root->SetContent("");
    EXPECT_EQ(Body(document), "<r/>");
}

TEST_F(XmlNode, NamespacesAreDeclaredAndShared) {
    const Doc document = DocumentOf(Factory().CreateXMLNode(u"r", "urn:a", "a"));
    ICA_XMLNode* root = document->GetRoot();
    root->SetNamespace("urn:b", "b");
    // Refused, because the prefix a already stands for urn:a on this same element.
    root->SetNamespace("urn:refused", "a");
    ICA_XMLNode* child = New("c");
    const char* href = "untouched";
    const char* prefix = "untouched";
    // With no namespace to report, the output arguments are not written. Copying root's namespace
    // shares it without declaring it on child, so GetNamespaceDef leaves them alone too.
    child->GetNamespace(&href, &prefix);
    child->CopyNamespace(root);
    child->GetNamespaceDef(&href, &prefix);
    EXPECT_STREQ(href, "untouched");

    root->AppendChild(child);
    root->AppendChild(Factory().CreateXMLNode("d", "urn:d", ""));
    root->GetNamespaceDef(&href, &prefix);
    EXPECT_EQ((Texts{href, prefix}), (Texts{"urn:a", "a"}));
    child->GetNamespace(&href, &prefix);
    EXPECT_EQ((Texts{href, prefix}), (Texts{"urn:b", "b"}));
    EXPECT_EQ(Body(document),
              R"(<b:r xmlns:a="urn:a" xmlns:b="urn:b"><b:c/><d xmlns="urn:d"/></b:r>)");

    child->CopyNamespace(Node(New("plain")).get());
    EXPECT_THAT(Body(document), testing::HasSubstr("<c/>"));
}

TEST_F(XmlNode, TextNodesStayApart) {
    const Doc document = Parse("<r>parsed </r>");
    ICA_XMLNode* root = document->GetRoot();
    // Both go to index 0, so the second text ends up before the first, yet behind the parsed text,
    // which is not listed and does not count as a text child.
    for (const char* text : {"<b", "a"}) {
        ICA_XMLNode* node = New("t");
        node->SetTextNode(1);
        node->SetContent(text);
        root->InsertChild(0, node);
    }
    root->AppendChild(New("e"));
    root->LoadChildren(1);
    EXPECT_EQ(root->GetTextChildCount(), 2);
    EXPECT_EQ(root->GetTextChild(1)->GetContent(), "<b");
    EXPECT_EQ(Body(document), "<r>parsed a&lt;b<e/></r>");

    root->DeleteChild(root->GetTextChild(0));
    // The remaining text becomes an element under t, the name it was created with.
    root->GetTextChild(0)->SetTextNode(0);
    EXPECT_EQ(Body(document), "<r>parsed <t>&lt;b</t><e/></r>");
}

TEST_F(XmlNode, AnElementSurvivesBeingText) {
    const std::string text = R"(<r><p:a xmlns:p="urn:p" k="v">1<p:b>2</p:b></p:a></r>)";
    const Doc document = Parse(text);
    ICA_XMLNode* a = document->GetRoot()->GetChild(0);
    // As text, the element is saved as its joined content, 1 and 2, but its name, namespace,
    // attribute and child must be kept for the way back.
    a->SetTextNode(1);
    EXPECT_TRUE(a->IsTextNode());
    EXPECT_EQ(document->GetRoot()->GetContent(), "12");
    EXPECT_EQ(Body(document), "<r>12</r>");

    a->SetTextNode(2);
    EXPECT_FALSE(a->IsTextNode());
    EXPECT_EQ(Body(document), text);
    // It must be freed whole in this state too.
    a->SetTextNode(1);
}

}  // namespace
}  // namespace tessel::test
