/*
 * Runs parsing, saving, editing and querying while allocations, reads or writes fail, and checks
 * that each outcome is whole or absent. A test first records the expected result with nothing
 * failing, then hands a callback to a sweep; the callback returns true when the operation
 * succeeded. Where the operation changes its documents, a prepare step rebuilds them for the
 * sweep. The last test runs parsing, editing, saving and querying on several threads, each with
 * its own documents.
 */
#include <libxml/xmlerror.h>

#include "xml_test.h"

namespace tessel::test {
namespace {

void Ignore(void*, const char*, ...) {}

class XmlRobustness : public XmlTest {
protected:
    // Keeps libxml2's complaints out of the log.
    XmlRobustness() { xmlSetGenericErrorFunc(nullptr, Ignore); }
    // A null handler puts libxml2's default one back, so later tests print errors again.
    ~XmlRobustness() override { xmlSetGenericErrorFunc(nullptr, nullptr); }

    // Large enough in every way to make libxml2's tables and buffers grow.
    static std::string Sample(const std::string& encoding = "UTF-8") {
        // Gives b fourteen attributes, a to n, each holding an entity reference. The whole text is
        // ASCII, so its bytes are the same whichever encoding is declared.
        std::string attributes;
        for (char name = 'a'; name <= 'n'; ++name)
            attributes += std::string(" ") + name + "='&lt;'";
        return "<?xml version='1.0' encoding='" + encoding + "'?><p:r xmlns:p='urn:p'><!--c-->" +
               "<p:a xml:id='x' p:k='" + std::string(20'000, 'v') + "'><b" + attributes +
               ">one&amp;<![CDATA[two]]></b></p:a><?pi x?>" + Repeat("<d>", 12) +
               std::string(9000, 't') + Repeat("</d>", 12) + "</p:r>";
    }

    // Covers what a DTD can add: an ID attribute, a default value for d, a parameter entity that
    // expands to a comment, and an entity m that refers to another entity.
    static constexpr const char* kWithDtd =
        "<!DOCTYPE r [<!ELEMENT r (a|b)*><!ATTLIST a k ID #IMPLIED d CDATA 'd'><!ENTITY t 'text'>"
        "<!ENTITY % p '<!--c-->'>%p;<!ENTITY m '<i>&t;</i>'>]>"
        "<r xmlns:p='urn:p'><a k='x' p:v='&t;'><p:b/>&m;</a></r>";
};

TEST_F(XmlRobustness, ParsingWithoutMemoryGivesTheWholeDocumentOrNone) {
    for (const std::string& text : {Sample(), Sample("GB2312"), std::string(kWithDtd)}) {
        const std::string expected = Save(Parse(text));
        // Keeps the message of each failed parse out of the test log.
        StandardErrorOf([&] {
            SweepAllocationFailures([&] {
                const Doc document = Parse(text);
                if (!document)
                    return false;
                // Failures are switched off before Save, which has to succeed for the comparison
                // to mean anything.
                EXPECT_FALSE(memory.StopFailing());
                EXPECT_EQ(Save(document), expected);
                return true;
            });
        });
    }
}

TEST_F(XmlRobustness, SavingWithoutMemoryGivesTheWholeTextOrNone) {
    Doc document;
    const auto prepare = [&] {
        // The node comes from a document that is already gone, so saving also has to declare the
        // prefix p that its old root had declared.
        document = DocumentOf(Parse(Sample())->GetRoot()->DetachChildAt(0));
    };
    for (const auto save : {&ICA_XMLCreator::Save, &ICA_XMLCreator::SaveCanonical}) {
        prepare();
        const std::string expected =
            save == &ICA_XMLCreator::Save ? Save(document, "GB2312") : Canonical(document);
        const auto road = [&] {
            const std::unique_ptr<ICA_XMLCreator> creator(
                Factory().CreateXMLCreator(document.get()));
            if (!creator)
                return false;
            creator->SetEncoding("GB2312");
            FakeWriter writer;
            const bool saved = (*creator.*save)(&writer);
            // A failed save must leave the writer empty, so no part of the text may be written
            // before the whole of it is ready.
            EXPECT_EQ(Written(writer), saved ? expected : "");
            return saved;
        };
        SweepAllocationFailures(road, prepare);
    }
}

TEST_F(XmlRobustness, SavingWithoutMemoryLeavesTheTreeAsItWas) {
    // Saving it declares namespaces in each way there is, and takes them back.
    const Doc document =
        Parse("<p:r xmlns:p='urn:A' xmlns:q='urn:B'><p:x p:y='1'><p:w p:v='2'/></p:x><q:z/></p:r>");
    ICA_XMLNode* root = document->GetRoot();
    // From here p has several meanings. The second child gets p as urn:B below a root where p is
    // urn:A. The first child then takes that namespace while its attribute p:y and its child p:w
    // stay in urn:A, and an xmlns:p attribute on it adds urn:C.
    root->GetChild(1)->SetNamespace("urn:B", "p");
    root->GetChild(0)->CopyNamespace(root->GetChild(1));
    root->GetChild(0)->SetAttribute("xmlns:p", "urn:C");
    const std::string plain = Save(document);
    const std::string canonical = Canonical(document);
    // There is no prepare step: the same tree serves the whole sweep, so a declaration left behind
    // by a failed save would show up in a later text.
    SweepAllocationFailures([&] {
        FakeWriter writer;
        const bool saved = Factory().SaveXMLDoc(document.get(), &writer, "UTF-8");
        EXPECT_EQ(Written(writer), saved ? plain : "");
        FakeWriter canonicalWriter;
        const bool savedCanonically =
            Factory().SaveXMLDocCanonical(document.get(), &canonicalWriter);
        EXPECT_EQ(Written(canonicalWriter), savedCanonically ? canonical : "");
        return saved && savedCanonically;
    });
    EXPECT_EQ(Save(document), plain);
}

TEST_F(XmlRobustness, WritingOutADtdWithoutMemoryGivesTheWholeTextOrNone) {
    const Doc document = Parse(kWithDtd);
    // Canonical XML has no document type declaration, so the entities are written expanded and the
    // default value of d appears as an attribute.
    const std::string expected = Canonical(document);
    SweepAllocationFailures([&] {
        FakeWriter writer;
        const bool saved = Factory().SaveXMLDocCanonical(document.get(), &writer);
        EXPECT_EQ(Written(writer), saved ? expected : "");
        return saved;
    });
}

TEST_F(XmlRobustness, AnEditWithoutMemoryHappensWhollyOrNotAtAll) {
    // AppendChild reports no result, so an unchanged count means the child was refused and still
    // belongs to the caller. Being static, the helper needs no capture, and the edits below can
    // convert to plain function pointers.
    static constexpr auto append = [](ICA_XMLNode* parent, ICA_XMLNode* child) {
        const int count = parent->GetChildCount();
        parent->AppendChild(child);
        if (parent->GetChildCount() == count)
            delete child;
    };
    using Edit = void (*)(ICA_XMLNode*, ICA_XMLNode*);
    const Edit edits[] = {
        [](auto* a, auto*) { a->SetContentLocal("new"); },
        [](auto* a, auto*) { a->SetAttributeLocal("p:k", "new"); },
        [](auto* a, auto*) { a->SetAttributeFloat("xml:new", 1.5F); },
        [](auto* a, auto*) { a->InsertAttribute(0, "new", u"new"); },
        [](auto* a, auto*) { a->SetNamespace("urn:new", "new"); },
        [](auto* a, auto*) { a->SetAttribute("xmlns:p", "urn:new"); },
        [](auto* a, auto*) { a->AddAttribute("p:k", u"new"); },
        [](auto* a, auto*) { a->SetTextNode(1); },
        [](auto* a, auto*) { a->GetChild(0)->CopyNamespace(a); },
        [](auto* a, auto*) { delete a->DetachChildAt(0); },
        [](auto* a, auto*) { append(a, Factory().CreateXMLNode(u"new", "urn:new", "new")); },
        [](auto* a, auto* other) { a->AppendChild(other->GetChild(0)); },
    };
    Doc document;
    Doc other;
    const auto prepare = [&] {
        document = Parse("<r xmlns:p='urn:p'><p:a p:k='old'>old<b p:k=''/></p:a></r>");
        other = Parse(kWithDtd);
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(&edit - edits);
        const auto apply = [&] { edit(document->GetRoot()->GetChild(0), other->GetRoot()); };
        prepare();
        const std::string before = Save(document);
        apply();
        const std::string after = Save(document);
        // An edit that changed nothing would satisfy the comparison with either text and prove
        // nothing.
        ASSERT_NE(before, after);
        const auto road = [&] {
            apply();
            memory.StopFailing();
            const std::string saved = Save(document);
            EXPECT_THAT(saved, testing::AnyOf(before, after));
            // Only the last edit touches the other document: its child is either still there with
            // its text or has moved away, leaving the root empty.
            EXPECT_EQ(other->GetRoot()->GetContent(), other->GetRoot()->GetChild(0) ? "text" : "");
            return saved == after;
        };
        SweepAllocationFailures(road, prepare);
    }
}

TEST_F(XmlRobustness, AQueryWithoutMemoryGivesEveryValueOrNone) {
    const Doc document =
        Parse("<r><a xml:id='x'>one<b/>two</a>" + Repeat("<a k='v'>onetwo</a>", 24) + "</r>");
    // Both queries select 25 elements. The second finds the 24 with k='v', whose tested string is
    // onetwoa, and adds the first one by its id.
    for (const char* xpath :
         {"//a", "/r/a[@k='v' and contains(concat(., name()), 'two')] | id('x')"}) {
        SweepAllocationFailures([&] {
            const auto values = document->GetRoot()->SelectNodeValues(xpath);
            EXPECT_THAT(values.GetSize(), testing::AnyOf(0, 25));
            for (const CCA_WString& value : values)
                EXPECT_EQ(value, u"onetwo");
            return values.GetSize() > 0;
        });
    }
}

TEST_F(XmlRobustness, AFailingReaderGivesNoDocument) {
    SweepReadFailures(ToBytes(Sample()), [](FakeReader& reader) {
        Doc document;
        const std::string said =
            StandardErrorOf([&] { document.reset(Factory().ParseXMLDoc(&reader, 1)); });
        // A document may be missing only if the reader really failed, and must be missing if it
        // did.
        EXPECT_EQ(!document, reader.reads.HasStruck());
        EXPECT_EQ(said, document ? "" : "parse failed.\n");
        return document != nullptr;
    });
}

TEST_F(XmlRobustness, AFailingWriterIsReported) {
    const Doc document = Parse(Sample());
    SweepWriteFailures([&](FakeWriter& writer) {
        return Factory().SaveXMLDoc(document.get(), &writer, nullptr) &&
               Factory().SaveXMLDocCanonical(document.get(), &writer);
    });
    // Opening this Linux device works, but writing to it fails as if the disk were full.
    const std::unique_ptr<ICA_StreamWriter> full(
        ICA_StreamWriter::CreateFileStreamWriter("/dev/full"));
    EXPECT_FALSE(Factory().SaveXMLDoc(Parse("<r/>").get(), full.get(), nullptr));
}

using XmlThreads = XmlRobustness;

TEST_F(XmlThreads, EachThreadWorksOnItsOwnDocuments) {
    RunOnThreads([](int index) {
        for (int round = 0; round < 10; ++round) {
            const Doc document = Parse(Sample("GB2312"));
            document->GetRoot()->SetAttributeInt("n", index);
            // The appended root comes from a temporary document with a DTD, so it has to be cut
            // loose from that on each thread.
            document->GetRoot()->AppendChild(Parse(kWithDtd)->GetRoot());
            EXPECT_EQ(Select(Parse(Canonical(document)), "/*/@n")->GetContent().GetInteger(),
                      index);
        }
    });
}

}  // namespace
}  // namespace tessel::test
