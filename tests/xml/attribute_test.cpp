/*
 * Writes attributes on an element through the node interface and checks them by reading them back
 * or by comparing the saved body. The fixture parses an empty root for each test, and the tests
 * that need a DTD or a namespace put another document in its place. Between them the tests fix how
 * names are matched, what missing and malformed values give, how numbers are written, and where
 * inserted attributes land.
 */
#include <cfloat>
#include <climits>

#include "support/shell.h"
#include "xml_test.h"

namespace tessel::test {
namespace {

class XmlAttribute : public XmlTest {
protected:
    Doc document = Parse("<r/>");
    // Points into `document`, so it is declared after it, and a test that assigns another document
    // must fetch the node again before using it.
    ICA_XMLNode* node = document->GetRoot();
};

TEST_F(XmlAttribute, QueriesTryUpperAndLowerCaseButOtherLookupsDoNot) {
    node->SetAttribute("Name", "mixed");
    node->SetAttribute("ID", "upper");
    node->SetAttribute("id", "lower");
    node->SetAttribute("size", "lower");
    // "Name" is stored in mixed case, so neither its upper nor its lower form finds it, and "nAME"
    // gives the default. "Id" could match both ID and id; the expected "upper" fixes which is
    // tried first.
    const std::pair<const char*, const char*> cases[] = {
        {"Name", "mixed"}, {"nAME", "none"}, {"id", "lower"}, {"Id", "upper"}, {"Size", "lower"}};
    for (const auto& [name, value] : cases)
        EXPECT_EQ(node->GetAttribute(name, "none"), value) << name;
    EXPECT_TRUE(node->HasAttribute("size"));
    EXPECT_FALSE(node->HasAttribute("Size"));
}

TEST_F(XmlAttribute, ValuesCrossInEveryForm) {
    // The value is plain characters and not markup, so its "&amp;" is saved as "&amp;amp;" and
    // reads back unchanged.
    node->SetAttributeW("w", u"中<&amp;");
    node->SetAttributeLocal("l", "é");
    node->SetAttribute("e", nullptr);
    EXPECT_EQ(Body(document), R"(<r w="中&lt;&amp;amp;" l="é" e=""/>)");
    EXPECT_EQ(node->GetAttributeLocal("w", ""), "中<&amp;");
    EXPECT_EQ(node->GetAttributeW("l", u""), u"é");
    // An attribute that is present but empty does not give the default.
    EXPECT_EQ(node->GetAttribute("e", "fallback"), "");
    EXPECT_EQ(node->GetAttributeW("none", u"fallback"), u"fallback");
    EXPECT_EQ(node->GetAttributeLocal("none", nullptr), "");

    // A failed query must leave the caller's string untouched.
    CCA_String kept("kept");
    EXPECT_FALSE(node->QueryAttributeLocal("none", &kept));
    EXPECT_EQ(kept, "kept");
}

TEST_F(XmlAttribute, TypedValuesAreReadLeniently) {
    // Numbers are read from the front and the rest is ignored: " -2.5e1" is -2 as an integer,
    // which stops at the point, but -25 as a float. Text without a number gives 0 and not the
    // default. A flag that is none of 1, 0, true and false, in lower case, does give the default,
    // here -1.
    const struct {
        const char* text;
        int integer;
        float real;
        int flag;
    } cases[] = {
        {"1", 1, 1, 1},     {"0", 0, 0, 0},           {"true", 0, 0, 1},
        {"false", 0, 0, 0}, {"TRUE", 0, 0, -1},       {"12px", 12, 12, -1},
        {"", 0, 0, -1},     {" -2.5e1", -2, -25, -1}, {"3 4.5", 3, 3, -1},
    };
    for (const auto& [text, integer, real, flag] : cases) {
        node->SetAttribute("v", text);
        EXPECT_EQ(node->GetAttributeInt("v", -1), integer) << text;
        EXPECT_EQ(node->GetAttributeFloat("v", -1), real) << text;
        EXPECT_EQ(node->GetAttributeBool("v", -1), flag) << text;
    }
    EXPECT_EQ(node->GetAttributeInt("none", -1), -1);
    EXPECT_EQ(node->GetAttributeFloat("none", -1), -1);
}

TEST_F(XmlAttribute, TypedValuesAreWrittenShort) {
    // Four digits are kept after the point and trailing zeros are dropped, so 0.123456 becomes
    // 0.1235, and -0.00001 becomes 0 without a sign. Large values are written out in full and
    // without an exponent.
    const std::pair<float, const char*> cases[] = {
        {1.5F, "1.5"},         {200, "200"},
        {-0.00001F, "0"},      {-0.5F, "-0.5"},
        {0.123456F, "0.1235"}, {-FLT_MAX, "-340282346638528859811704183484516925440"}};
    for (const auto& [value, text] : cases) {
        node->SetAttributeFloat("f", value);
        EXPECT_EQ(node->GetAttribute("f", ""), text);
    }
    node->RemoveAttribute("f");
    node->SetAttributeInt("i", INT_MIN);
    node->SetAttributeBool("t", 5);
    node->SetAttributeBool("n", 0);
    EXPECT_EQ(Body(document), R"(<r i="-2147483648" t="true" n="false"/>)");
}

TEST_F(XmlAttribute, FloatsHaveAPointInEveryLocale) {
    const DecimalCommaLocale locale;
    node->SetAttributeFloat("v", 1.5F);
    EXPECT_EQ(node->GetAttribute("v", ""), "1.5");
    // Point and comma both serve as the decimal sign, and reading ends at a second one or at a
    // blank.
    for (const char* text : {"-0.5", "-0,5000", "-.5", "-0.5,7", "-0,5 7.1"}) {
        node->SetAttribute("v", text);
        EXPECT_EQ(node->GetAttributeFloat("v", 0), -0.5F) << text;
    }
}

TEST_F(XmlAttribute, InsertedAttributesAreLikeAnyOther) {
    node->InsertAttribute(0, "c", u"3");
    node->InsertAttribute(0, "a", u"1");
    node->InsertAttribute(1, "b", u"2");
    // Index 9 is past the three attributes present, so this one goes to the end.
    node->InsertAttribute(9, "d", u"4");
    // The name exists already, so its value is replaced in place, null becoming empty, and the
    // count stays 4.
    node->AddAttribute("a", nullptr);
    EXPECT_EQ(Body(document), R"(<r a="" b="2" c="3" d="4"/>)");
    EXPECT_EQ(node->GetAttributeCount(), 4);

    node->RemoveAttribute("c");
    node->RemoveAttribute("a");
    node->SetAttribute("b", "é");
    EXPECT_EQ(Body(document), R"(<r b="é" d="4"/>)");

    CCA_String name;
    CCA_WString value;
    // Only b and d are left, so -1 and 3 are out of range; they give the first attribute, as 0
    // does.
    for (const int index : {0, -1, 3}) {
        node->GetAttributeAt(index, &name, &value);
        EXPECT_EQ(name, "b");
        EXPECT_EQ(value, u"é");
    }
}

TEST_F(XmlAttribute, AnElementWithoutAttributesComplains) {
    const std::string none = "This node doesn't have attribute.\n";
    // Unlike an index past the end of existing attributes, index 1 on an element with none is
    // refused, and the count of 0 below shows that nothing was added.
    EXPECT_EQ(StandardErrorOf([&] { node->InsertAttribute(1, "a", u""); }),
              "Index out of range.\n");
    EXPECT_EQ(StandardErrorOf([&] { EXPECT_EQ(node->GetAttributeCount(), 0); }), none);
    EXPECT_EQ(StandardErrorOf([&] { node->GetAttributeAt(0, nullptr, nullptr); }), none);
}

TEST_F(XmlAttribute, PrefixesAreResolvedInScope) {
    document = Parse("<r xmlns:p='urn:p'><a p:k='1' k='2'/></r>");
    node = document->GetRoot()->GetChild(0);
    node->SetAttribute("k", "plain");
    node->SetAttribute("p:k", "prefixed");
    node->SetAttribute("q:k", "unknown");
    EXPECT_EQ(Body(document),
              R"(<r xmlns:p="urn:p"><a p:k="prefixed" k="plain" q:k="unknown"/></r>)");
    // The resolved attribute is stored as k in urn:p, so the literal name does not find it. No
    // declaration of q is in scope, so there the whole "q:k" is the name.
    EXPECT_FALSE(node->HasAttribute("p:k"));
    EXPECT_TRUE(node->HasAttribute("q:k"));
}

TEST_F(XmlAttribute, ADefaultFromTheDtdIsFoundButCannotBeRemoved) {
    document = Parse("<!DOCTYPE r [<!ATTLIST r k CDATA 'default'>]><r/>");
    // The default belongs to the DTD and not to the element, so there is nothing to remove and the
    // document stays unmodified.
    document->GetRoot()->RemoveAttribute("k");
    EXPECT_EQ(document->GetRoot()->GetAttribute("k", ""), "default");
    EXPECT_FALSE(document->IsModified());
}

}  // namespace
}  // namespace tessel::test
