/*
 * Parses documents from text and readers, saves them plainly and canonically, and checks both
 * directions, partly against xmllint. Small helpers build DTDs and nested entities, so that the
 * limits on depth, size, attribute count and entity expansion can be tested on both sides. Other
 * tests cover the repair of bytes that are not UTF-8, the choice of encoding, replacing the root,
 * and the hooking of libxml's allocator. Several depend on order: a libxml default is set before a
 * parse and reset after it, and a context that is destroyed is started again before the test goes
 * on.
 */
#include <libxml/parser.h>

#include "support/shell.h"
#include "xml_test.h"

namespace tessel::test {
namespace {

using testing::EndsWith;

class XmlDocument : public XmlTest {
protected:
    // Parsing must give no document, and its last words on standard error must be the failure
    // message. The failing text is cut to 100 characters because some of the inputs run to
    // megabytes.
    static void ExpectParseFails(const std::string& text) {
        EXPECT_THAT(StandardErrorOf([&] { EXPECT_FALSE(Parse(text)); }),
                    EndsWith("parse failed.\n"))
            << text.substr(0, 100);
    }

    static std::string WithDtd(const std::string& declarations, const std::string& root) {
        return "<!DOCTYPE r [" + declarations + "]>" + root;
    }

    // The text goes between single quotes as it is, so it must hold none itself. A name such as "%
    // p" declares a parameter entity.
    static std::string Entity(const std::string& name, const std::string& text) {
        return "<!ENTITY " + name + " '" + text + "'>";
    }

    // e1 refers `fanOut` times to e0, and so on.
    static std::string Nested(const std::string& leaf, int levels, int fanOut) {
        // The top entity stands for `fanOut` to the power of `levels` leaves: with 4 levels of 10,
        // e4 is 10,000 leaves, and with 9 levels it is a thousand million, from a few hundred
        // characters of declarations.
        std::string declarations = Entity("e0", leaf);
        for (int i = 1; i <= levels; ++i)
            declarations +=
                Entity("e" + std::to_string(i), Repeat("&e" + std::to_string(i - 1) + ";", fanOut));
        return declarations;
    }
};

TEST_F(XmlDocument, TextWithoutARootFailsToParse) {
    for (const char* text : {"", "<!-- only -->", "<?xml version='1.0'?>", "plain text"})
        ExpectParseFails(text);
    EXPECT_FALSE(Factory().ParseXMLDoc(nullptr, 1));
}

TEST_F(XmlDocument, ParsingRepairsDamageAndKeepsBlanks) {
    EXPECT_EQ(Body(Parse("<r>\n <a>text")), "<r>\n <a>text</a></r>");

    // The zero byte is added as a character, since a string literal would end at it. Each control
    // character that XML forbids is read as one blank: two in the attribute, four at the start of
    // the content and one at its end. Tab, line feed and \x7f are allowed and stay.
    const Doc document =
        Parse(std::string("<r v='a\x01\x1f'>\x08\x0b\x0c\x0e\t\n\x7f") + '\0' + "</r>");
    EXPECT_EQ(document->GetRoot()->GetAttribute("v", ""), "a  ");
    EXPECT_EQ(document->GetRoot()->GetContent(), "    \t\n\x7f ");
    // Repairs made while parsing do not count as a modification.
    EXPECT_FALSE(document->IsModified());
}

TEST_F(XmlDocument, EndlessDamageIsNotEndlesslyReported) {
    // Each of the 9000 stray ampersands is an error. The first must be reported, but 30,000 bytes
    // would leave about three for each, so the reports have to stop early.
    const std::string said =
        StandardErrorOf([] { EXPECT_TRUE(Parse("<r>" + Repeat("& ", 9000))); });
    EXPECT_THAT(said, testing::HasSubstr("xmlParseEntityRef: no name"));
    EXPECT_LT(said.size(), 30'000U);
}

TEST_F(XmlDocument, AParserReadsFromThePositionToTheEnd) {
    FakeReader reader(ToBytes("<skipped/><r>" + Repeat("<a/>", 5000) + "</r>"));
    // "<skipped/>" is 10 bytes long, so reading starts at the root. Had the parser gone back to
    // the start, "<skipped/>" would be the root and have no children.
    reader.SetPosition(10);
    const std::unique_ptr<ICA_XMLParser> parser(Factory().CreateXMLParser());
    const Doc document(parser->Parse(&reader, 1));
    EXPECT_EQ(document->GetRoot()->GetChildCountByName("a"), 5000);
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST_F(XmlDocument, ALimitOfTheParserIsAFailureAndNotHalfADocument) {
    // The deepest nesting that is read is 257 elements. One more fails, and the limit holds as
    // well when the elements come out of an entity.
    EXPECT_TRUE(Parse(Repeat("<a>", 257) + Repeat("</a>", 257)));
    ExpectParseFails(Repeat("<a>", 258) + Repeat("</a>", 258));
    ExpectParseFails(WithDtd(Entity("e", Repeat("<a>", 258) + Repeat("</a>", 258)), "<r>&e;</r>"));
    // A comment of this size inside the DTD is refused, although text, attribute values and CDATA
    // of the same size in the content are read, as the next test shows.
    ExpectParseFails(WithDtd("<!--" + std::string(10'100'000, 'x') + "-->", "<r/>"));
}

TEST_F(XmlDocument, TextsOfOverTenMegabytesAreReadWhole) {
    const std::string big(10'100'000, 'x');
    // The <z/> after each long text shows that parsing went on past it.
    for (const std::string& root : {"<r>" + big + "<z/></r>", "<r v=\"" + big + "\"><z/></r>",
                                    "<r><![CDATA[" + big + "]]><z/></r>"}) {
        const Doc document = Parse(root);
        ASSERT_TRUE(document);
        // Compared with == inside EXPECT_TRUE, so that a failure does not print ten megabytes.
        EXPECT_TRUE(Body(document) == root) << root.substr(0, 20);
    }
}

TEST_F(XmlDocument, ATagThatWouldTakeQuadraticTimeFails) {
    for (const std::string start : {" a", " xmlns:p"}) {
        // The number in the name counts down from count - 1 to 0, so the names are distinct and a
        // failure cannot come from a duplicate.
        const auto tag = [&](int count) {
            std::string text = "<r";
            while (count-- > 0)
                text += start + std::to_string(count) + "='urn:x'";
            return text + "/>";
        };
        EXPECT_TRUE(Parse(tag(4096)));
        ExpectParseFails(tag(10'000));
        // The tag holds single quotes, so the entity is declared here with double quotes and not
        // through Entity().
        const auto inEntity = [&](int count) {
            return WithDtd("<!ENTITY e \"" + tag(count) + "\">", "<r>&e;</r>");
        };
        EXPECT_TRUE(Parse(inEntity(4096)));
        ExpectParseFails(inEntity(10'000));
    }

    // An element may have 128 defaults. One more in a second ATTLIST for r fails, while one for
    // another element passes, so the count is kept by element and across declarations.
    std::string defaults;
    for (int i = 0; i < 128; ++i)
        defaults += " a" + std::to_string(i) + " CDATA ''";
    EXPECT_TRUE(Parse(WithDtd("<!ATTLIST r" + defaults + "><!ATTLIST a b CDATA ''>", "<r/>")));
    ExpectParseFails(WithDtd("<!ATTLIST r" + defaults + "><!ATTLIST r b CDATA ''>", "<r/>"));
}

TEST_F(XmlDocument, OrdinaryEntitiesAreReadAndSavedAsReferences) {
    const std::string root = "<r v=\"&a;!\">&b;&amp;</r>";
    // Entity b refers to a in turn. Reading the value and the content resolves both, yet the saved
    // body still holds the references as they were written.
    const Doc document = Parse(WithDtd(Entity("a", "one") + Entity("b", "<i>&a;</i> two"), root));
    EXPECT_EQ(document->GetRoot()->GetAttribute("v", ""), "one!");
    EXPECT_EQ(document->GetRoot()->GetContent(), "one two&");
    EXPECT_THAT(Body(document), EndsWith(root));
}

TEST_F(XmlDocument, EntitiesMayExpandToOneMegabyteOrTenTimesTheText) {
    const auto text = [](std::size_t size, int uses) {
        return WithDtd(Entity("e", std::string(size, 'x')), "<r>" + Repeat("&e;", uses) + "</r>");
    };
    // 1024 uses of 1024 characters are exactly 1 << 20. The text itself has only some 5,000
    // characters, so the megabyte is the limit that counts here, and one more use breaks it.
    EXPECT_EQ(Parse(text(1024, 1024))->GetRoot()->GetContent().GetLength(), 1 << 20);
    ExpectParseFails(text(1024, 1025));
    // Ten uses give 2,000,000 characters, more than a megabyte, but the text is slightly longer
    // than 200,000, so this stays within ten times its size. An eleventh use does not.
    EXPECT_TRUE(Parse(text(200'000, 10)));
    ExpectParseFails(text(200'000, 11));
    EXPECT_TRUE(Parse(WithDtd(Nested("x", 4, 10), "<r>&e4;</r>")));
}

TEST_F(XmlDocument, EveryKindOfEntityBombFailsCheaply) {
    const std::string big(20'000, 'x');
    // One reference to each of e0 to e100. With a fan-out of 1 they expand to just 101 characters,
    // but the last one leads through 101 entities.
    std::string chain;
    for (int i = 0; i <= 100; ++i)
        chain += "&e" + std::to_string(i) + ";";
    // The bombs differ in where the cost arises: 6000 uses of a 20,000 character entity, nesting
    // with a leaf and with an empty one, where the result has no size to measure, the same in a
    // default value, long chains, a loop, parameter entities, and a defaulted namespace
    // declaration on 6000 elements. "&#37;" is a percent sign that becomes a reference only when
    // the entity is used; %d; then leads to 30 * 30 * 30 = 27,000 uses of a.
    for (const std::string& text : {
             WithDtd(Entity("e", big), "<r v='" + Repeat("&e;", 6000) + "'/>"),
             WithDtd(Nested("lol", 9, 10), "<r>&e9;</r>"),
             WithDtd(Nested("", 9, 10), "<r v='&e9;'/>"),
             WithDtd(Nested("lol", 9, 10) + "<!ATTLIST r v CDATA '&e9;'>", "<r/>"),
             WithDtd(Nested("x", 100, 1), "<r>" + chain + "</r>"),
             WithDtd(Entity("a", "&b;") + Entity("b", "&a;"), "<r>&a;</r>"),
             WithDtd(Entity("% p", "<!--" + big + "-->") + Repeat("%p;", 6000), "<r/>"),
             WithDtd(Entity("% a", " ") + Entity("% b", Repeat("&#37;a; ", 30)) +
                         Entity("% c", Repeat("&#37;b; ", 30)) +
                         Entity("% d", Repeat("&#37;c; ", 30)) + "%d;",
                     "<r/>"),
             WithDtd("<!ATTLIST a xmlns:p CDATA 'u:" + big + "'>",
                     "<r>" + Repeat("<a/>", 6000) + "</r>"),
         })
        ExpectParseFails(text);
    // Expanded in full, 6000 times 20,000 characters would be 120 million, so this peak shows that
    // parsing stops before the expansion and not after it.
    EXPECT_LT(memory.PeakBytes(), 4U << 20);
}

TEST_F(XmlDocument, AValueOfManyReferencesIsJoinedOnce) {
    // With this many references the value is saved as its joined text, while the few in an
    // ordinary value are saved as references.
    const Doc document = Parse(WithDtd(Entity("e", "x"), "<r v='" + Repeat("&e;", 1000) + "'/>"));
    EXPECT_THAT(Body(document), EndsWith("<r v=\"" + std::string(1000, 'x') + "\"/>"));
}

TEST_F(XmlDocument, NothingExternalIsLoadedWhateverTheHostSet) {
    const TempDir folder;
    // The files exist and can be found, so the empty brackets below mean that they were not
    // loaded. Entity d is declared nowhere but in the file "dtd".
    WriteFile(folder / "text", ToBytes("secret"));
    WriteFile(folder / "dtd", ToBytes(Entity("d", "secret")));
    // A default for the whole process, such as a host program might set. It must be in force
    // during the parse, and is reset so that later tests do not inherit it.
    xmlSubstituteEntitiesDefault(1);
    const Doc document =
        Parse("<!DOCTYPE r SYSTEM '" + folder / "dtd" + "' [<!ENTITY t SYSTEM '" + folder / "text" +
              "'><!ENTITY % p SYSTEM '" + folder / "dtd" + "'>%p;]><r>[&t;&d;]</r>");
    xmlSubstituteEntitiesDefault(0);
    EXPECT_EQ(document->GetRoot()->GetContent(), "[]");
}

TEST_F(XmlDocument, SavesInTheGivenEncodingOrElseTheDeclaredOne) {
    // \xd6\xd0 is 中 in GB2312, which is what the declaration names.
    const std::string gb = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<r>\xd6\xd0</r>\n";
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>中</r>\n";
    EXPECT_EQ(Save(Parse(gb), ""), gb);
    EXPECT_EQ(Save(Parse(gb), "UTF-8"), utf8);
    // With no encoding given or declared, a character outside ASCII is saved as a reference: 中 is
    // U+4E2D.
    EXPECT_EQ(Save(Parse("<r>中</r>"), nullptr), "<?xml version=\"1.0\"?>\n<r>&#x4E2D;</r>\n");

    const Doc document = Parse(utf8);
    const std::unique_ptr<ICA_XMLCreator> creator(Factory().CreateXMLCreator(document.get()));
    // Empty until one is set, although the document declares UTF-8.
    EXPECT_EQ(creator->GetEncoding(), "");
    creator->SetEncoding("GB2312");
    EXPECT_EQ(creator->GetEncoding(), "GB2312");
    FakeWriter writer;
    EXPECT_TRUE(creator->Save(&writer));
    // Both saves go to one writer, one after the other. The canonical text is UTF-8 and has no
    // declaration, even with GB2312 set.
    EXPECT_TRUE(creator->SaveCanonical(&writer));
    EXPECT_EQ(Written(writer), gb + "<r>中</r>");
}

TEST_F(XmlDocument, AFailedSaveWritesNothing) {
    const Doc document = Parse("<r/>");
    const Doc empty(Factory().CreateXMLDoc());
    // The name becomes U+FFFD, which GB2312 lacks, and a character reference cannot stand in a
    // name, so this cannot be saved in that encoding.
    const Doc unencodable = DocumentOf(New("\xff"));
    FakeWriter writer;
    EXPECT_FALSE(Factory().SaveXMLDoc(document.get(), &writer, "no such encoding"));
    EXPECT_FALSE(Factory().SaveXMLDoc(unencodable.get(), &writer, "GB2312"));
    EXPECT_FALSE(Factory().SaveXMLDoc(nullptr, &writer, nullptr));
    EXPECT_FALSE(Factory().SaveXMLDoc(document.get(), nullptr, nullptr));
    EXPECT_FALSE(Factory().SaveXMLDocCanonical(empty.get(), &writer));
    EXPECT_FALSE(CA_CreateCanonicalReaderFromXMLDoc(empty.get()));
    EXPECT_FALSE(CA_CreateReaderFromXMLDoc(nullptr));
    // The failing saves share this writer, so partial output from any of them would show here.
    EXPECT_EQ(Written(writer), "");
}

TEST_F(XmlDocument, ReadersGiveWhatSavingWrites) {
    const Doc document = Parse("<r b='1' a='é'><!-- note --><e/></r>");
    const std::unique_ptr<ICA_StreamReader> plain(CA_CreateReaderFromXMLDoc(document.get()));
    EXPECT_EQ(plain->GetPosition(), 0U);
    EXPECT_EQ(ReadAll(*plain), ToBytes(Save(document)));
    const std::unique_ptr<ICA_StreamReader> canonical(
        CA_CreateCanonicalReaderFromXMLDoc(document.get()));
    // The canonical form sorts the attributes, leaves out the comment and writes the empty element
    // as a pair of tags.
    EXPECT_EQ(ReadAll(*canonical), ToBytes("<r a=\"é\" b=\"1\"><e></e></r>"));
}

TEST_F(XmlDocument, XmllintAgreesOnParsedAndEditedDocuments) {
    const std::string text =
        "<?xml version='1.0' encoding='ISO-8859-1'?><?pi  x?><o:r xmlns:o='urn:o' xmlns='urn:d' "
        "z='\xe9&#9;' o:a='\"'>\r\n<a xml:lang='en'><b "
        "xmlns=''/><c/><![CDATA[<&>]]></a><o:e/></o:r>";
    const TempDir folder;
    // xmllint must first accept the text without a word, so that its canonical form is worth
    // comparing with. Every call overwrites the same file.
    const auto canonicalOf = [&](const std::string& content) {
        WriteFile(folder / "a.xml", ToBytes(content));
        EXPECT_EQ(folder.Run("xmllint --noout a.xml 2>&1"), "");
        return folder.Run("xmllint --c14n a.xml");
    };
    const Doc document = Parse(text);
    EXPECT_EQ(Canonical(document), canonicalOf(text));

    ICA_XMLNode* root = document->GetRoot();
    // First a child moves within the document, then one comes from a second document that dies at
    // the end of its statement, so the node has to outlive it.
    root->AppendChild(root->DetachChildAt(0));
    root->AppendChild(Parse(text)->GetRoot()->DetachChildAt(0));
    // Content and attribute get what saving must escape or replace: markup characters, "]]>", a
    // carriage return, control characters and bytes that are not UTF-8.
    root->GetChild(0)->SetContent("<&]]>\x01\xff\r中");
    root->SetAttribute("o:n", "<&\"\x02\xc0\xaf\n");
    const std::string canonical = Canonical(document);
    // The encoding changes the saved bytes but must not change the canonical form.
    for (const char* encoding : {"", "UTF-8", "UTF-16", "GB18030"})
        EXPECT_EQ(canonical, canonicalOf(Save(document, encoding))) << encoding;
}

TEST_F(XmlDocument, WhatIsNotUtf8BecomesReplacementCharacters) {
    const std::string ffd = "\xEF\xBF\xBD";
    Doc document;
    // Only keeps the complaints about the bad bytes out of the test's output; what was said is not
    // checked.
    StandardErrorOf([&] {
        document =
            Parse(WithDtd("<!ATTLIST r d CDATA 'd\xfe'><!--\xfe-->" + Entity("e", "\xfe<i/>"),
                          "<r a='x\xffy'>\xc0\xaf<!--\xff-->"
                          "<?p \xe4\xb8?>\xe4\xb8\xad\xe4\xb8</r>"));
    });
    ICA_XMLNode* root = document->GetRoot();
    EXPECT_EQ(root->GetAttribute("a", ""), ("x" + ffd + "y").c_str());
    EXPECT_EQ(root->GetAttribute("d", ""), ("d" + ffd).c_str());
    // \xc0 and \xaf are replaced one by one, while \xe4\xb8, the first two of the three bytes of
    // 中, becomes a single replacement.
    EXPECT_EQ(root->GetContent(), (ffd + ffd + "中" + ffd).c_str());

    Node child(Factory().CreateXMLNode("\xff"));
    child->SetNamespace("urn:a", "p\xff");
    child->SetAttribute("n\xff", "v\xe4");
    // The name is bad in the same way as before, so this must find the existing attribute and
    // change its value, not add a second one.
    child->SetAttribute("n\xff", "w\xe4");
    child->AddAttribute("m\xff", u"v");
    // \xed\xa0\x80 encodes a surrogate, which UTF-8 forbids, and gives three replacements, as the
    // end of the test expects.
    child->SetContent("\x80中\xed\xa0\x80");
    EXPECT_EQ(child->GetAttribute("n\xff", ""), ("w" + ffd).c_str());
    EXPECT_EQ(child->GetName(), ffd.c_str());
    root->AppendChild(child.release());

    const TempDir folder;
    for (const char* encoding : {"", "UTF-16"}) {
        WriteFile(folder / "a.xml", ToBytes(Save(document, encoding)));
        EXPECT_EQ(folder.Run("xmllint --noout a.xml 2>&1"), "") << encoding;
        std::string theirs = folder.Run("xmllint --c14n a.xml");
        // xmllint keeps comments and our canonical form does not. The one in the root takes 4 + 3
        // + 3 = 10 bytes, its content being one replacement character.
        theirs.erase(theirs.find("<!--"), 10);
        EXPECT_EQ(Canonical(document), theirs) << encoding;
    }
    EXPECT_NE(Canonical(document).find("<p" + ffd + ":" + ffd + " xmlns:p" + ffd + "=\"urn:a\" m" +
                                       ffd + "=\"v\" n" + ffd + "=\"w" + ffd + "\">" + ffd + "中" +
                                       ffd + ffd + ffd + "</"),
              std::string::npos);
}

TEST_F(XmlDocument, NamesThatADtdNeedsFailWhenTheyAreNotUtf8) {
    for (const std::string& text : {
             // In a declaration a bad byte in a name fails the parse, while one in a default
             // value, as in the test before, is replaced.
             WithDtd("<!ELEMENT r (\xff)>", "<r/>"),
             WithDtd("<!ATTLIST r \xff CDATA 'd'>", "<r/>"),
             WithDtd("<!ENTITY \xff 'x'>", "<r>&\xff;</r>"),
         })
        ExpectParseFails(text);
}

TEST_F(XmlDocument, CanonicalTextHoldsWhatTheDtdDeclares) {
    // The <i> that comes out of &b; takes the defaults, d being "one&", and the written one keeps
    // its own d. Both get the fixed xml:lang, and n has no default, so it must not appear.
    const std::string text =
        WithDtd(Entity("a", "one") + Entity("b", "<i>&a;</i> two") + Entity("none", "") +
                    "<!ATTLIST i d CDATA '&a;&amp;' xml:lang CDATA #FIXED 'en' n CDATA #IMPLIED>",
                "<r v='&a;!'>&b;&none;<i d='own'/>&b;</r>");
    const TempDir folder;
    WriteFile(folder / "a.xml", ToBytes(text));
    const Doc document = Parse(text);
    // Saved before and after the canonical form is made, to show that writing out the entities and
    // defaults leaves the document itself unchanged.
    const std::string saved = Save(document);
    EXPECT_EQ(Canonical(document), folder.Run("xmllint --c14n a.xml"));
    EXPECT_EQ(Save(document), saved);
}

TEST_F(XmlDocument, ADefaultFromTheDtdSurvivesSaving) {
    // The escapes in the default must be written again when the DTD is saved, or the second parse
    // would meet a bare "<".
    const Doc document = Parse(Save(Parse(WithDtd("<!ATTLIST r v CDATA '&lt;&#10;'>", "<r/>"))));
    EXPECT_EQ(document->GetRoot()->GetAttribute("v", ""), "<\n");
    EXPECT_EQ(Canonical(document), "<r v=\"&lt;&#xA;\"></r>");
}

TEST_F(XmlDocument, CanonicalSavingFailsWhereTheDtdCannotBeWrittenOut) {
    // Adds 200 levels around its content. In the last case &f; and &e; nest three such layers, 600
    // levels, though each layer alone is within the depth that parsing allows.
    const auto deep = [](const std::string& content) {
        return Repeat("<a>", 200) + content + Repeat("</a>", 200);
    };
    for (const std::string& text : {
             WithDtd("<!ENTITY e SYSTEM 'elsewhere'>", "<r>&e;</r>"),
             WithDtd(Entity("e", std::string(20'000, 'x')) + "<!ATTLIST a v CDATA '&e;'>",
                     "<r>" + Repeat("<a/>", 6000) + "</r>"),
             WithDtd(Entity("e", deep("")) + Entity("f", deep("&e;")), deep("&f;")),
         }) {
        const Doc document = Parse(text);
        // These documents do parse; it is the writing out that fails, for an entity that is not
        // loaded, for 6000 defaults of 20,000 characters, and for the depth.
        ASSERT_TRUE(document);
        EXPECT_FALSE(CA_CreateCanonicalReaderFromXMLDoc(document.get()));
    }
}

TEST_F(XmlDocument, SetRootReplacesTheRootInItsPlace) {
    const Doc document = Parse("<!--a--><r><c><d/></c></r><!--b-->");
    // Neither null nor the root that is already there changes or marks the document.
    document->SetRoot(nullptr);
    document->SetRoot(document->GetRoot());
    EXPECT_FALSE(document->IsModified());

    // The child leaves the old root and takes its place between the two comments.
    document->SetRoot(document->GetRoot()->GetChild(0));
    EXPECT_EQ(Body(document), "<!--a-->\n<c><d/></c>\n<!--b-->");
    EXPECT_EQ(document->IsModified(), 1);

    document->SetRoot(Select(document, "/c").release());
    EXPECT_EQ(Body(document), "<!--a-->\n<c><d/></c>\n<!--b-->");

    // The root moves to the other document and leaves this one without any.
    const Doc other = DocumentOf(document->GetRoot());
    EXPECT_FALSE(document->GetRoot());
    EXPECT_EQ(Body(other), "<c><d/></c>");
    // The value is kept as given and not reduced to 0 or 1.
    other->SetModified(7);
    EXPECT_EQ(other->IsModified(), 7);
}

TEST_F(XmlDocument, LibxmlUsesTheMemoryManagerOnlyWhileAContextLives) {
    for (int round = 0; round < 2; ++round) {
        const std::size_t before = memory.LiveBlocks();
        // The block must show up in the manager's count, which proves that libxml's allocator is
        // hooked.
        void* block = xmlMalloc(1);
        EXPECT_EQ(memory.LiveBlocks(), before + 1);
        xmlFree(block);
        EXPECT_EQ(Select(Parse("<r><a>x</a>"), "//a")->GetContent(), "x");

        const xmlMallocFunc ours = xmlMalloc;
        // The document parsed above is a temporary and is already gone, so nothing allocated for
        // it has to outlive the context. The second round shows that a restart hooks the allocator
        // again.
        CCA_Context::Destroy();
        EXPECT_NE(xmlMalloc, ours);
        RestartContext();
    }
}

}  // namespace
}  // namespace tessel::test
