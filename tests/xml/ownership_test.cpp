// Sequences of calls in which a wrapper and its node could part ways. The sanitizers and the leak
// check are half of each test.

#include <functional>

#include <pthread.h>

#include "support/shell.h"
#include "xml_test.h"

namespace tessel::test {
namespace {

// Tests that keep raw pointers and owning Node or Doc handles side by side, so that a wrapper
// freed early, freed twice or never freed shows up as a memory error or a leak.
class XmlOwnership : public XmlTest {
protected:
    // A chain of elements `depth` deep, with a text at the end.
    static Doc Chain(int depth) {
        // Nothing owns the chain until SetRoot takes it. The top counts as the first level, so the
        // loop starts at 1.
        ICA_XMLNode* top = Factory().CreateXMLNode("a");
        ICA_XMLNode* leaf = top;
        for (int i = 1; i < depth; ++i) {
            leaf->AppendChild(Factory().CreateXMLNode("a"));
            leaf = leaf->GetChild(0);
        }
        leaf->SetContent("x");
        Doc document(Factory().CreateXMLDoc());
        document->SetRoot(top);
        return document;
    }
};

// The element p:a borrows from its surroundings: the prefixes p and q are declared on p:r, the
// entities t and m in the DTD, and xml:id enters it in the document's table of ids.
constexpr const char* kBorrower =
    "<!DOCTYPE r [<!ENTITY t 'text'><!ENTITY m '<i>&t;</i>'>]><p:r xmlns:p='urn:p' "
    "xmlns:q='urn:q'><p:a q:k='&t;' xml:id='x'> <p:b/>&m;<?pi x?></p:a></p:r>";

TEST_F(XmlOwnership, ADetachedNodeOutlivesItsDocumentAndJoinsAnother) {
    // The parsed document dies at the end of this statement, so what the detached node borrowed
    // must already be its own.
    Node a(Parse(kBorrower)->GetRoot()->DetachChildAt(0));
    EXPECT_EQ(a->GetContent(), " text");
    EXPECT_EQ(a->GetAttribute("k", ""), "text");
    EXPECT_EQ(a->SelectNodeValues("/").GetSize(), 0);

    // Here p has the same URI and can be reused, while q means something else, so p:a has to
    // declare its own q.
    const Doc other = Parse("<o xmlns:p='urn:p' xmlns:q='urn:other'/>");
    other->GetRoot()->AppendChild(a.release());
    EXPECT_EQ(Body(other), R"(<o xmlns:p="urn:p" xmlns:q="urn:other"><p:a xmlns:q="urn:q" )"
                           R"(q:k="text" xml:id="x"> <p:b/><i>text</i><?pi x?></p:a></o>)");
}

TEST_F(XmlOwnership, ANodeThatIsPutBackIsSavedAsBefore) {
    const Doc document = Parse(kBorrower);
    const std::string before = Save(document);
    ICA_XMLNode* a = document->GetRoot()->GetChild(0);
    document->GetRoot()->DetachChild(a);
    EXPECT_EQ(document->GetRoot()->GetChildCount(), 0);
    EXPECT_FALSE(Select(document, "id('x')"));

    // The flag is cleared so that the next edit alone can set it: a detached node still reports
    // its changes to the document it came from.
    document->SetModified(0);
    a->SetAttribute("xml:id", "x");
    EXPECT_TRUE(document->IsModified());
    document->GetRoot()->AppendChild(a);
    EXPECT_EQ(Save(document), before);
    EXPECT_EQ(Select(document, "id('x')")->GetName(), "a");
}

TEST_F(XmlOwnership, ANamespaceOutlivesTheElementThatDeclaredIt) {
    const Doc document = Parse("<r><a xmlns:p='urn:p'><p:b/></a><c/></r>");
    ICA_XMLNode* root = document->GetRoot();
    // The node that supplies the namespace is gone after this statement, so c cannot rely on its
    // declaration.
    root->GetChild(1)->CopyNamespace(Node(Factory().CreateXMLNode("n", "urn:n", "n")).get());
    root->AppendChild(root->GetChild(0)->DetachChildAt(0));
    // Deletes a, which carried the declaration of p. The p:b taken out of it just before must
    // still be saved with urn:p.
    root->DeleteChild(root->GetChild(0));
    EXPECT_EQ(Body(document), R"(<r><n:c xmlns:n="urn:n"/><p:b xmlns:p="urn:p"/></r>)");
}

TEST_F(XmlOwnership, ADeclarationWrittenAsAnAttributeIsNotRepeated) {
    const Doc document = DocumentOf(New("r"));
    document->GetRoot()->CopyNamespace(Parse("<p:a xmlns:p='urn:p'/>")->GetRoot());
    // Copying the namespace declared nothing on r. Once the attribute does, saving must not add a
    // second xmlns:p, as a repeated attribute is not well-formed.
    document->GetRoot()->SetAttribute("xmlns:p", "urn:p");
    EXPECT_EQ(Body(document), R"(<p:r xmlns:p="urn:p"/>)");
}

TEST_F(XmlOwnership, EveryNodeKeepsItsNamespaceWhenAPrefixIsTakenBelowIt) {
    // Each builds q xmlns:p=urn:a > r > s, with an attribute p:x on r and one p:y on s, and gives
    // r the namespace urn:b under the same prefix.
    const auto build = [&](bool sInA, bool moveR) {
        const Doc document = DocumentOf(Factory().CreateXMLNode("q", "urn:a", "p"));
        ICA_XMLNode* q = document->GetRoot();
        q->AppendChild(New("r"));
        ICA_XMLNode* r = q->GetChild(0);
        r->AppendChild(New("s"));
        ICA_XMLNode* s = r->GetChild(0);
        // The prefix is looked up when the attribute is set, so x belongs to urn:a and must stay
        // there after r binds p to urn:b.
        r->SetAttribute("p:x", "1");
        s->SetAttribute("p:y", "2");
        if (sInA)
            s->CopyNamespace(q);
        // Renaming r while it is detached takes another road: q's declaration is out of reach
        // until r is appended again.
        if (moveR) {
            Node moved(q->DetachChildAt(0));
            moved->SetNamespace("urn:b", "p");
            q->AppendChild(moved.release());
        } else {
            r->SetNamespace("urn:b", "p");
        }
        return Save(document);
    };
    const TempDir folder;
    const auto namespaces = [&](const std::string& text) {
        WriteFile(folder / "a.xml", ToBytes(text));
        EXPECT_EQ(folder.Run("xmllint --noout a.xml 2>&1"), "");
        // Prints the namespaces of r, x, s and y in that order, separated by spaces. When s has
        // none, its place is empty and two spaces meet.
        const char* xpath =
            "concat(namespace-uri(//*[local-name()=\"r\"]), \" \", "
            "namespace-uri(//@*[local-name()=\"x\"]), \" \", "
            "namespace-uri(//*[local-name()=\"s\"]), \" \", "
            "namespace-uri(//@*[local-name()=\"y\"]))";
        return folder.Run("xmllint --xpath '" + std::string(xpath) + "' a.xml");
    };
    EXPECT_EQ(namespaces(build(false, false)), "urn:b urn:a  urn:a\n");
    EXPECT_EQ(namespaces(build(true, false)), "urn:b urn:a urn:a urn:a\n");
    EXPECT_EQ(namespaces(build(true, true)), "urn:b urn:a urn:a urn:a\n");
}

TEST_F(XmlOwnership, DeletingAChildOfAFreeStandingNodeRemovesItsElement) {
    ICA_XMLNode* parent = New("p");
    parent->AppendChild(Parse("<r><a/></r>")->GetRoot()->DetachChildAt(0));
    parent->AppendChild(New("b"));
    parent->DeleteChild(parent->GetChild(0));
    // Deleting the wrapper directly must also take b out of its parent, or the parent would be
    // saved with it or free it again.
    delete parent->GetChild(0);
    EXPECT_EQ(Body(DocumentOf(parent)), "<p/>");
}

TEST_F(XmlOwnership, ANodeCannotBeAttachedBelowItself) {
    const Doc document = Parse("<r><a><b/></a></r>");
    ICA_XMLNode* a = document->GetRoot()->GetChild(0);
    ICA_XMLNode* b = a->GetChild(0);
    b->AppendChild(b);
    b->AppendChild(a);
    // Select makes a second wrapper for the same element, so the check has to compare elements,
    // not wrappers. The temporary still owns that wrapper, so a refused call must not keep it.
    b->AppendChild(Select(document, "//b").get());
    a->InsertChild(0, Select(document, "/r").get());
    Select(document, "//b")->AppendChild(a);
    EXPECT_EQ(Body(document), "<r><a><b/></a></r>");
}

TEST_F(XmlOwnership, SelectedNodesBecomeEmptyWhenTheirElementGoes) {
    const std::function<void(Doc&)> removals[] = {
        [](Doc& d) { d->GetRoot()->SetContent("x"); },
        [](Doc& d) { d->GetRoot()->RemoveAllChildren(); },
        [](Doc& d) { d->GetRoot()->RemoveChildrenByName("a"); },
        [](Doc& d) { delete d->GetRoot()->DetachChildAt(0); },
        [](Doc& d) { d->SetRoot(New("n")); },
        [](Doc& d) { d.reset(); },
    };
    for (const auto& remove : removals) {
        Doc document = Parse("<r><a><b k='v'>text</b></a></r>");
        // An element, an attribute and a text, each wrapped separately and owned by the test, so
        // they outlive what they point to.
        const Node nodes[] = {Select(document, "//b"), Select(document, "//@k"),
                              Select(document, "//text()")};
        remove(document);
        for (const Node& node : nodes) {
            node->SetContent("x");
            node->SetAttribute("k", "x");
            EXPECT_EQ(node->GetName(), "");
            EXPECT_EQ(node->GetContent(), "");
        }
    }
}

TEST_F(XmlOwnership, EditsThroughASelectedNodeLeaveTheOtherWrappersSafe) {
    const Doc document = Parse("<r><a/><b/><c/></r>");
    ICA_XMLNode* root = document->GetRoot();
    ICA_XMLNode* a = root->GetChild(0);
    ICA_XMLNode* b = root->GetChild(1);
    {
        const Node selected = Select(document, "/r");
        selected->LoadChildren(0);
        selected->DeleteChild(selected->GetChild(0));
        // With a deleted, the children are b and c, so this moves b into c. Meanwhile root's own
        // list still holds a, b and c.
        selected->GetChild(1)->AppendChild(selected->GetChild(0));
        selected->AppendChild(New("n"));
    }
    EXPECT_FALSE(document->IsModified());
    root->InsertChild(0, New("m"));
    // Brings root's list back in line with the elements. The old wrappers of a and b must survive
    // it, since both are still used below: a as an empty node, b under its new parent.
    root->LoadChildren(0);
    EXPECT_EQ(Listed(root), "mcn");
    EXPECT_EQ(Body(document), "<r><m/><c><b/></c><n/></r>");
    EXPECT_EQ(a->GetName(), "");
    EXPECT_EQ(b->GetName(), "b");
}

TEST_F(XmlOwnership, AnElementThatIsTextIsFreedWholeWithItsDocument) {
    const Doc document = Parse("<r><a k='v'><b/></a></r>");
    document->GetRoot()->GetChild(0)->SetTextNode(1);
    const Doc other = Parse("<r><a k='v'><b/></a></r>");
    other->GetRoot()->GetChild(0)->SetTextNode(1);
    // The text has no content, but it is still a child of r, so r is saved with a start and an end
    // tag.
    EXPECT_EQ(Body(DocumentOf(other->GetRoot())), "<r></r>");
}

// Runs `work` on a thread with a stack of 256 KiB.
void OnSmallStack(const std::function<void()>& work) {
    constexpr std::size_t kStack = 256 * 1024;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStack);
    pthread_t thread;
    const auto run = [](void* function) -> void* {
        (*static_cast<const std::function<void()>*>(function))();
        return nullptr;
    };
    // The thread gets a pointer to work itself, not a copy; that holds because the join below
    // waits for it to finish.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(XmlOwnership, ADeepTreeNeedsNoDeepStack) {
    // At 256 KiB this leaves under three bytes of stack per level, so a single recursive step in
    // building, loading, reading, saving or freeing would overflow.
    constexpr int kDepth = 100'000;
    OnSmallStack([&] {
        const Doc document = Chain(kDepth);
        ICA_XMLNode* top = document->GetRoot();
        top->LoadChildren(1);
        EXPECT_EQ(top->GetContent(), "x");
        EXPECT_EQ(Body(document), Repeat("<a>", kDepth) + "x" + Repeat("</a>", kDepth));
    });
}

TEST_F(XmlOwnership, CanonicalSavingTakesTreesFiveHundredDeepOnASmallStack) {
    const TempDir folder;
    OnSmallStack([&] {
        const Doc deepest = Chain(500);
        WriteFile(folder / "a.xml", ToBytes(Save(deepest)));
        EXPECT_TRUE(Canonical(deepest) == folder.Run("xmllint --huge --c14n a.xml"));
        // One level beyond the deepest accepted tree, and a far deeper one: both must be reported
        // as failures, not run out of stack.
        for (const int depth : {501, 100'000}) {
            FakeWriter writer;
            EXPECT_FALSE(Factory().SaveXMLDocCanonical(Chain(depth).get(), &writer)) << depth;
        }
    });
}

}  // namespace
}  // namespace tessel::test
