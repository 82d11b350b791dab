/*
 * Runs XPath expressions against one small document with two prefixes and checks which values come
 * back and what may be done with a selected node. The fixture parses the document anew for each
 * test, so edits made in one don't reach the next. Values turns the result of a query into UTF-8
 * texts that can be compared with a plain list.
 */
#include <tessel/string_converter.h>

#include "xml_test.h"

namespace tessel::test {
namespace {

class XmlXPath : public XmlTest {
protected:
    static Texts Values(ICA_XMLNode* node, const char* xpath) {
        Texts values;
        for (const CCA_WString& value : node->SelectNodeValues(xpath))
            values.emplace_back(CCA_StringConverter::unicode_to_utf8(value));
        return values;
    }

    // z is declared before y, so an unprefixed Page stands for z:Page, and the y:Page holding 3 is
    // left out. This member must stay above root, whose initialiser reads it.
    Doc document = Parse(
        "<z:Doc xmlns:z='urn:z' xmlns:y='urn:y' ID='7' xml:lang='en'><z:Page Loc='a/b'>1</z:Page>"
        "<z:Page><Name>2</Name></z:Page><y:Page>3</y:Page><z:页-1>四</z:页-1></z:Doc>");
    ICA_XMLNode* root = document->GetRoot();
};

TEST_F(XmlXPath, ElementNamesAfterASlashGetTheFirstPrefix) {
    const std::pair<const char*, Texts> cases[] = {
        {"/Doc/Page", {"1", "2"}},
        {"/Doc/*", {"1", "2", "四"}},
        {"//Page[2] | //页-1", {"2", "四"}},
        {"/Doc/@ID", {"7"}},
        {"/Doc/attribute::ID", {"7"}},
        {"/Doc/@xml:lang", {"en"}},
        {"/ child :: Doc/descendant::Page/text ()", {"1"}},
        {"/Doc/Page/../Page[@Loc='a/b' and @Loc=\"a/b\"]", {"1"}},
        {"/Doc/Page[Name=2]", {"2"}},
        {"/", {"123四"}},
        // An expression in which a prefix occurs is taken as it is.
        {"/z:Doc/z:Page/Name", {"2"}},
        {"/*/y:Page", {"3"}},
        {"/Doc/Page['y']", {}},
    };
    for (const auto& [xpath, values] : cases)
        EXPECT_EQ(Values(root, xpath), values) << xpath;
}

TEST_F(XmlXPath, OnlyTheNodesOwnPrefixedDeclarationsCount) {
    EXPECT_EQ(Values(root->GetChild(0), "//Name"), Texts{"2"});
    EXPECT_EQ(Values(root->GetChild(0), "//Page | //z:Page"), Texts{});
    // A default declaration on the root ends the prefixing: Name now matches the element without a
    // namespace, and Page no longer reaches those in urn:z.
    root->SetNamespace("urn:default", nullptr);
    EXPECT_EQ(Values(root, "//Page | //Name"), Texts{"2"});
}

TEST_F(XmlXPath, FailuresSelectNothingAndLeaveTheCount) {
    int count = -1;
    for (const char* xpath : {"/Doc/None", "/Doc[", "/Doc['/", "count(/Doc)", "", "Page", "/a::"}) {
        EXPECT_EQ(Values(root, xpath), Texts{}) << xpath;
        EXPECT_FALSE(root->SelectNode(xpath, &count, 0)) << xpath;
    }
    EXPECT_FALSE(root->SelectNode(nullptr, &count, 0));
    EXPECT_FALSE(root->SelectNode("/Doc", nullptr, 0));
    EXPECT_FALSE(Node(New("free"))->SelectNode("/", &count, 0));
    // Even /Doc/None, a valid path without a match, has not written a 0 here.
    EXPECT_EQ(count, -1);

    // The index counts from 0, so 2 lies just past the two Pages; the call fails but still reports
    // how many there are.
    EXPECT_FALSE(root->SelectNode("//Page", &count, 2));
    EXPECT_EQ(count, 2);
}

TEST_F(XmlXPath, ASelectedElementCanBeEditedButHasNoOwner) {
    const Node page = Select(document, "//Page", 1);
    EXPECT_EQ(page->GetChildCount(), 0);
    // The selected element shows no children until they are loaded. Its text is then the root's
    // own, as the changed content below proves.
    page->LoadChildren(0);
    page->GetChild(0)->SetContent("new");
    EXPECT_EQ(root->GetContent(), "1new3四");
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(Values(page.get(), "/*"), Texts{});
}

TEST_F(XmlXPath, OtherKindsOfNodeCanOnlyBeRead) {
    const std::string before = Save(document);
    const struct {
        const char* xpath;
        const char* name;
        const char* content;
    } cases[] = {{"/Doc/@ID", "ID", "7"}, {"//text()", "text", "1"}, {"/", "", "123四"}};
    for (const auto& [xpath, name, content] : cases) {
        const Node node = Select(document, xpath);
        node->SetContent("x");
        node->SetAttribute("k", "v");
        node->SetNamespace("urn:n", "n");
        // Passing the opposite of the present state makes this a real attempt at a change for each
        // kind of node.
        node->SetTextNode(!node->IsTextNode());
        node->AppendChild(Node(New("n")).get());
        node->RemoveAllChildren();
        node->LoadChildren(1);
        root->AppendChild(node.get());
        EXPECT_EQ(node->GetName(), name);
        EXPECT_EQ(node->GetContent(), content);
        EXPECT_EQ(node->GetChildCount() + node->GetAttributeCount(), 0);
    }
    EXPECT_EQ(Save(document), before);

    // The three are z, y and xml, which XPath keeps in scope on every element.
    EXPECT_EQ(Values(root, "/Doc/namespace::*[.!='']").size(), 3U);
    EXPECT_FALSE(Select(document, "/Doc/namespace::*"));
}

TEST_F(XmlXPath, EntitiesNeitherTrapAnAxisNorCanBeWrapped) {
    document = Parse(
        "<!--c--><!DOCTYPE r [<!ENTITY t 'x'><!ENTITY e '<i>&t;</i>'>]><r><a/>&e;<b>1</b></r>");
    EXPECT_EQ(Values(document->GetRoot(), "//a/following::*"), Texts{"1"});
    EXPECT_EQ(Values(document->GetRoot(), "/comment()/following::b"), Texts{"1"});
    EXPECT_EQ(Values(document->GetRoot(), "/r[contains(., 'x1')]"), Texts{"x1"});

    int count = 0;
    // The i inside the entity is matched and counted, yet no node is returned for it.
    EXPECT_FALSE(document->GetRoot()->SelectNode("/comment()/following::i", &count, 0));
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace tessel::test
