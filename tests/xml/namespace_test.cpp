// Edits that could move a name into another namespace, or save text that nobody can read. Each is
// saved plainly and canonically, checked by xmllint and read back.

#include <algorithm>
#include <initializer_list>

#include "support/shell.h"
#include "xml/document.h"
#include "xml_test.h"

namespace tessel::test {
namespace {

// The namespaces that the standard reserves for the prefixes xml and xmlns. The steps below try to
// give them to other prefixes and to the default, which must be refused.
constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

using Step = std::function<void(ICA_XMLDoc&)>;

struct Sequence {
    const char* what;
    const char* start;
    // Applied in order to the document parsed from `start`. The list is run twice, each time on a
    // fresh document, so a step must not keep anything from one run to the next.
    std::vector<Step> steps;
    // Each element in document order as {URI}name, and after it its attributes in sorted order as
    // @{URI}name=value; a name in no namespace has no braces.
    const char* names;
};

class XmlNamespace : public XmlTest {
protected:
    // The element at the end of a path of child indices from the root.
    static ICA_XMLNode* At(ICA_XMLDoc& document, std::initializer_list<int> path) {
        // An empty path gives the root, and {0, 1} the second child of its first child.
        ICA_XMLNode* node = document.GetRoot();
        for (const int index : path)
            node = node->GetChild(index);
        return node;
    }

    // A node of another document, which dies at once.
    static ICA_XMLNode* Taken(const char* text) { return Parse(text)->GetRoot()->DetachChildAt(0); }

    static std::string Name(const xmlNs* ns, const xmlChar* name) {
        const std::string local = reinterpret_cast<const char*>(name);
        // `ns` is null for a name in no namespace, which is then given without braces. The prefix
        // is left out on purpose: a save may choose another as long as the namespace is the same.
        return ns ? "{" + std::string(reinterpret_cast<const char*>(ns->href)) + "}" + local
                  : local;
    }

    // Appends to `names`, first the element, then its attributes, then its child elements by
    // recursion, which gives document order. Children that are not elements are skipped.
    static void Describe(const xmlNode* element, std::string& names) {
        names += (names.empty() ? "" : " ") + Name(element->ns, element->name);
        Texts attributes;
        for (const xmlAttr* attribute = element->properties; attribute;
             attribute = attribute->next) {
            // A copy that the caller owns, so it goes back through xmlFree once its text has been
            // taken over.
            xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute));
            attributes.push_back(" @" + Name(attribute->ns, attribute->name) + "=" +
                                 reinterpret_cast<const char*>(value));
            xmlFree(value);
        }
        // The canonical form sorts them.
        std::ranges::sort(attributes);
        for (const std::string& attribute : attributes)
            names += attribute;
        for (const xmlNode* child = element->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                Describe(child, names);
        }
    }

    // The names of a saved text as our parser reads them.
    static std::string NamesOf(const std::string& text) {
        const Doc document = Parse(text);
        std::string names;
        // A text that does not parse gives an empty list. No sequence expects one, so the
        // comparison fails and prints the text.
        if (document)
            Describe(xmlDocGetRootElement(CCA_XmlImplementDoc::StoreOf(document.get())->Document()),
                     names);
        return names;
    }

    // Both texts after the steps, each of which may be followed by saves.
    static std::pair<std::string, std::string> Run(const Sequence& sequence, bool savesBetween) {
        Doc document = Parse(sequence.start);
        for (const Step& step : sequence.steps) {
            step(*document);
            if (savesBetween) {
                // Both results are dropped, since these saves are made for any trace they might
                // leave in the document. Such a trace would make the final texts differ from those
                // of a run without them.
                Save(document);
                Canonical(document);
            }
        }
        // Initializers in braces are evaluated from left to right, so the plain save comes before
        // the canonical one.
        return {Save(document), Canonical(document)};
    }
};

TEST_F(XmlNamespace, EveryNameKeepsItsNamespaceInEverySave) {
    // Gives the root's first child the namespace of its second, so a sequence that uses it needs
    // both.
    const auto copyFromZ = [](ICA_XMLDoc& d) { At(d, {0})->CopyNamespace(At(d, {1})); };
    const auto setXmlns = [](const char* name, const char* href) {
        // Captures the pointers by value, because the step runs after the outer lambda has
        // returned. They must point to text that lasts, as literals do.
        return [=](ICA_XMLDoc& d) { At(d, {0})->SetAttribute(name, href); };
    };
    // The first sequence shows the danger. The root binds p to urn:A, and x has the attribute p:y.
    // z is first given urn:B under the prefix p, then x copies that namespace. If x merely
    // declared p as urn:B, its p:y would be read back in urn:B, so the attribute has to keep urn:A
    // by other means. The sequences after it set similar traps for descendants, default
    // namespaces, xmlns attributes and nodes that move.
    const Sequence sequences[] = {
        {"copying a namespace keeps the element's attributes in theirs",
         "<p:r xmlns:p='urn:A' xmlns:q='urn:B'><p:x p:y='1'/><q:z/></p:r>",
         {[](auto& d) { At(d, {1})->SetNamespace("urn:B", "p"); }, copyFromZ},
         "{urn:A}r {urn:B}x @{urn:A}y=1 {urn:B}z"},
        {"copying a namespace keeps the descendants in theirs",
         "<p:r xmlns:p='urn:A' xmlns:q='urn:B'><p:x><p:w p:y='1'/></p:x><q:z/></p:r>",
         {[](auto& d) { At(d, {1})->SetNamespace("urn:B", "p"); }, copyFromZ},
         "{urn:A}r {urn:B}x {urn:A}w @{urn:A}y=1 {urn:B}z"},
        {"copying a default namespace keeps the descendants in the one above",
         "<r xmlns='urn:D'><x><w/></x><z xmlns='urn:E'/></r>",
         {copyFromZ},
         "{urn:D}r {urn:E}x {urn:D}w {urn:E}z"},
        {"xmlns:p moves nothing that its prefix already named",
         "<r xmlns:p='urn:A'><p:x p:y='1'><p:w/></p:x></r>",
         {setXmlns("xmlns:p", "urn:C"), [](auto& d) { At(d, {0})->AppendChild(New("p:v")); }},
         "r {urn:A}x @{urn:A}y=1 {urn:A}w {urn:C}v"},
        {"xmlns:p in place of the element's own declaration moves nothing either",
         "<p:x xmlns:p='urn:A' p:y='1'><p:w/></p:x>",
         {[](auto& d) { d.GetRoot()->SetAttribute("xmlns:p", "urn:C"); }},
         "{urn:A}x @{urn:A}y=1 {urn:A}w"},
        {"xmlns:p added takes the prefix, so that a namespace cannot take it too",
         "<r xmlns:p='urn:A'><p:x/></r>",
         {[](auto& d) { At(d, {0})->AddAttribute("xmlns:p", u"urn:C"); },
          [](auto& d) { At(d, {0})->SetNamespace("urn:B", "p"); }},
         "r {urn:A}x"},
        {"xmlns:q inserted declares q for the names that have it",
         "<r><x k='1'/></r>",
         {[](auto& d) { At(d, {0})->InsertAttribute(0, "xmlns:q", u"urn:Q"); },
          [](auto& d) { At(d, {0})->SetNamespace("urn:B", "q"); },
          [](auto& d) { At(d, {0})->AppendChild(New("q:c")); }},
         "r x @k=1 {urn:Q}c"},
        {"a namespace copied after xmlns:p is the source's",
         "<r><x/><p:s xmlns:p='urn:A'/></r>",
         {setXmlns("xmlns:p", "urn:C"), copyFromZ},
         "r {urn:A}x {urn:A}s"},
        {"xmlns gives its default to the elements in no namespace",
         "<r><x><w/></x></r>",
         {[](auto& d) { At(d, {0})->SetAttributeW("xmlns", u"urn:D"); }},
         "r {urn:D}x {urn:D}w"},
        {"names with a prefix of their own take the meaning that xmlns:P gives",
         "<old/>",
         {[](auto& d) { d.SetRoot(New("ofd:OFD")); },
          [](auto& d) { d.GetRoot()->SetAttribute("xmlns:ofd", "urn:O"); },
          [](auto& d) { d.GetRoot()->AppendChild(New("ofd:DocBody")); }},
         "{urn:O}OFD {urn:O}DocBody"},
        {"a namespace that Namespaces in XML forbids is not entered",
         "<r xmlns:p='urn:A'><p:x/></r>",
         {[](auto& d) {
             // The pairs are namespace, then prefix; the first one names the type for the rest.
             // They try the prefix xmlns, the two reserved namespaces under q and as the default,
             // the prefix xml for another namespace, a prefix with a colon, and names holding "<",
             // "&" or a line feed. A refused call leaves the element as it was, so x must still be
             // in urn:A.
             for (const auto& [href, prefix] : {std::pair{"urn:B", "xmlns"},
                                                {kXmlnsNamespace, "q"},
                                                {kXmlnsNamespace, ""},
                                                {kXmlNamespace, "q"},
                                                {kXmlNamespace, ""},
                                                {"urn:B", "xml"},
                                                {"urn:B", "a:b"},
                                                {"urn:<", "q"},
                                                {"urn:&", "q"},
                                                {"urn:\n", "q"}})
                 At(d, {0})->SetNamespace(href, prefix);
         }},
         "r {urn:A}x"},
        {"a declaration that Namespaces in XML forbids is not made",
         "<r xmlns:p='urn:A'><p:x/></r>",
         {[](auto& d) {
             // Here the attribute's name comes first and the namespace second. Besides the
             // reserved names, this tries to undeclare a prefix with an empty value, which
             // Namespaces in XML 1.0 allows for the default alone, and to declare an empty prefix.
             ICA_XMLNode* x = At(d, {0});
             for (const auto& [name, href] : {std::pair{"xmlns:xmlns", "urn:B"},
                                              {"xmlns:p", ""},
                                              {"xmlns", kXmlNamespace},
                                              {"xmlns:q", kXmlnsNamespace},
                                              {"xmlns:xml", "urn:B"},
                                              {"xmlns:", "urn:B"},
                                              {"xmlns:a:b", "urn:B"},
                                              {"xmlns:q", "urn:<"},
                                              {"xmlns", "urn:\t"}})
                 x->SetAttribute(name, href);
             // The same empty value by way of another method, which must refuse it too.
             x->AddAttribute("xmlns:q", u"");
             // The one binding of xml that the standard permits. It says nothing new, so the names
             // stay the same.
             x->SetAttribute("xmlns:xml", kXmlNamespace);
         }},
         "r {urn:A}x"},
        {"a name that is there already only takes the new value",
         "<r xmlns:p='urn:A'><x k='1' p:k='2'/></r>",
         {[](auto& d) {
             // k goes from 1 to 3 and p:k from 2 to 4 in place, whatever index is given. p:j is
             // new at 5, then becomes 6 and at last 7, so none of the three names appears twice.
             ICA_XMLNode* x = At(d, {0});
             x->AddAttribute("k", u"3");
             x->InsertAttribute(0, "p:k", u"4");
             x->AddAttribute("p:j", u"5");
             x->SetAttribute("p:j", "6");
             x->InsertAttribute(1, "p:j", u"7");
         }},
         "r x @k=3 @{urn:A}j=7 @{urn:A}k=4"},
        {"a namespace set after a save is the one that a save without it sees",
         "<r><a/></r>",
         {[](auto& d) { At(d, {0})->AppendChild(Taken("<p:x xmlns:p='urn:A'><p:y/></p:x>")); },
          [](auto& d) {
              // The path leads to p:y, which was detached from the element that declared p. A save
              // between the two steps has to write a declaration of urn:A for it. If that stayed
              // in the document, p could already be taken when this step asks for it, and the two
              // runs would differ.
              At(d, {0, 0})->SetNamespace("urn:B", "p");
          }},
         "r a {urn:B}y"},
        {"a node from another document keeps its namespaces under a clashing prefix",
         "<p:o xmlns:p='urn:B'><p:a/></p:o>",
         {[](auto& d) {
             // The moved x relied on a declaration of p in its old parent, which is gone together
             // with its document. Under the new parent p means urn:B, so x, its attribute and its
             // child must carry urn:A along.
             d.GetRoot()->AppendChild(
                 Taken("<p:r xmlns:p='urn:A'><p:x p:y='1'><p:w/></p:x></p:r>"));
         }},
         "{urn:B}o {urn:B}a {urn:A}x @{urn:A}y=1 {urn:A}w"},
        {"a root from another document keeps its namespaces",
         "<old/>",
         {[](auto& d) { d.SetRoot(Taken("<p:r xmlns:p='urn:A'><p:x p:y='1'/></p:r>")); }},
         "{urn:A}x @{urn:A}y=1"},
        {"a namespace set above names that have its prefix keeps them in theirs",
         "<p:r xmlns:p='urn:A'><x p:y='1'><p:w/></x></p:r>",
         {[](auto& d) { At(d, {0})->SetNamespace("urn:B", "p"); }},
         "{urn:A}r {urn:B}x @{urn:A}y=1 {urn:A}w"},
        {"an element in no namespace that is put under a default takes it",
         "<r xmlns='urn:D'/>",
         {[](auto& d) { d.GetRoot()->AppendChild(New("w")); }},
         "{urn:D}r {urn:D}w"},
        {"an element moved below another default keeps its own",
         "<r xmlns='urn:D'><a xmlns='urn:E'/><b/></r>",
         {[](auto& d) { At(d, {0})->AppendChild(At(d, {1})); }},
         "{urn:D}r {urn:E}a {urn:D}b"},
    };
    const TempDir folder;
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        const auto [plain, canonical] = Run(sequence, false);
        WriteFile(folder / "plain.xml", ToBytes(plain));
        WriteFile(folder / "canonical.xml", ToBytes(canonical));
        // Standard error is included, so even a warning about a namespace fails the test.
        EXPECT_EQ(folder.Run("xmllint --noout plain.xml canonical.xml 2>&1"), "") << plain;
        // Both texts are read back by our own parser, and the names must agree with the same
        // expected list, whichever prefixes the two saves chose.
        EXPECT_EQ(NamesOf(plain), sequence.names) << plain;
        EXPECT_EQ(NamesOf(canonical), sequence.names) << canonical;
        // Runs the steps again with saves after each one; both texts must come out the same to the
        // byte.
        EXPECT_EQ(Run(sequence, true), std::pair(plain, canonical));
    }
}

TEST_F(XmlNamespace, ANameWithAPrefixTakesNoNamespaceBesides) {
    // The name already has a prefix, so a namespace is refused whether its prefix is the same or
    // empty. Node takes hold of the result, which would free a node that was created after all.
    EXPECT_FALSE(Node(Factory().CreateXMLNode("p:x", "urn:B", "p")));
    EXPECT_FALSE(Node(Factory().CreateXMLNode(u"p:x", "urn:B", "")));
    const Doc document = Parse("<r xmlns:q='urn:Q'><q:s/></r>");
    // No p is declared here, so "p:x" stays the whole name of an element in no namespace. Setting
    // a namespace and copying one must then both leave it alone, or it would be saved with two
    // prefixes.
    document->GetRoot()->AppendChild(New("p:x"));
    ICA_XMLNode* x = document->GetRoot()->GetChild(1);
    x->SetNamespace("urn:B", "q");
    x->CopyNamespace(document->GetRoot()->GetChild(0));
    // A marker that GetNamespace must leave in place, because the element has no namespace to
    // report.
    const char* href = "none";
    x->GetNamespace(&href, nullptr);
    EXPECT_STREQ(href, "none");
    EXPECT_EQ(Body(document), R"(<r xmlns:q="urn:Q"><q:s/><p:x/></r>)");
}

TEST_F(XmlNamespace, ASaveLeavesTheDeclarationsAsTheyWere) {
    const Doc document = Parse("<r xmlns:p='urn:B'/>");
    // The node belongs to urn:A under the prefix p, its declaration went with the other document,
    // and the new root binds p to urn:B.
    document->GetRoot()->AppendChild(Taken("<p:r xmlns:p='urn:A'><p:x/></p:r>"));
    ICA_XMLNode* x = document->GetRoot()->GetChild(0);
    const char* href = "none";
    for (int save = 0; save < 2; ++save) {
        // The saved text declares p again on the element, since it would otherwise be read in
        // urn:B.
        EXPECT_EQ(Body(document), R"(<r xmlns:p="urn:B"><p:x xmlns:p="urn:A"/></r>)");
        // The element itself must have gained no declaration, so the marker stays. The second
        // round shows that the next save works out the same declaration afresh.
        x->GetNamespaceDef(&href, nullptr);
        EXPECT_STREQ(href, "none");
    }
}

}  // namespace
}  // namespace tessel::test
