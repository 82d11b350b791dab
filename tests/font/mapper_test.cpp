/*
 * Follows a font name through Win_FontMapper: the matcher turns it into an installed name, the
 * system is asked for that name, and the face ends up in the context's font manager. The fake
 * system records its requests and counts its reads, which lets the tests tell a remembered answer
 * from a repeated one. Default, builtin and fallback fonts are checked for being made once, and
 * for the failures that may be tried again. The end of the file does the same for a mapper derived
 * from the base class.
 */
#include "fake_system_fonts.h"
#include "font/face_cache.h"

namespace tessel::test {
namespace {

class FontMapper : public LibraryTest {
protected:
    static Win_FontMapper& Mapper() {
        // The cast to a reference throws if the context holds some other kind of mapper, so a
        // wrong set-up cannot pass unnoticed.
        return dynamic_cast<Win_FontMapper&>(*Context().GetFontMapper());
    }

    static CCA_FaceCache* Map(const CA_WChar* family, const CA_WChar* secondName = nullptr) {
        return Mapper().MapFont(family, secondName, CA_FontCharset_Default, 400, 0);
    }

    static CCA_String FamilyOf(const CCA_FaceCache* face) {
        // A null face becomes an empty name, so a failed mapping shows up as a mismatch instead of
        // a crash.
        return face ? face->Ask(&ICA_FontEngine::GetFamilyName) : "";
    }
};

TEST_F(FontMapper, CollectsTheNamesOfStylesAndFiles) {
    // The first list holds fonts with data and style, the second pairs a listed title with a file.
    // A title is cut at its sizes or bracket and split at "&", so the first one gives both
    // "Cambria" and "Cambria Math".
    FakeSystemFonts::Install(
        {{"One", {}}, {"One", {}, "BOLD italic"}, {"Two", {}, "Light"}, {"Three", {}, "Bold"}},
        {{"Cambria & Cambria Math (TrueType) x", "a"},
         {"Courier 10,12,15 (VGA res)", "b"},
         {"Modern Sans (All res)", "c"}});
    CCA_FontNameMatcher& matcher = Mapper().GetNameMatcher();
    for (const CA_WChar* name : {u"One", u"One BOLD italic", u"Two", u"Three Bold", u"Cambria",
                                 u"Cambria Math", u"Courier", u"Modern Sans"})
        EXPECT_EQ(matcher.Match(name), name);
    // The style Light is left out of the name while Bold becomes part of it: the fonts are known
    // as "Two" and "Three Bold".
    EXPECT_EQ(matcher.Match(u"Two Light"), u"");
    EXPECT_EQ(matcher.Match(u"Three"), u"");
}

TEST_F(FontMapper, AsksTheSystemForTheMatchedName) {
    const auto& system = FakeSystemFonts::Install(
        {{"One", BitmapFont("One")}, {"Two", BitmapFont("Two bold"), "Bold"}});
    EXPECT_EQ(FamilyOf(Map(u"Two,Bold")), "Two bold");
    EXPECT_EQ(FamilyOf(Map(u"未知", u"Two Bold")), "Two bold");
    // A second name has to be written exactly as installed. "two bold" is not, so the first name
    // goes to the system as it stands and the fake answers with its first font.
    EXPECT_EQ(FamilyOf(Map(u"未知", u"two bold")), "One");
    EXPECT_EQ(system.requests.back().name, "未知");

    using enum platform::Charset;
    // The position in this array is the character set code that is passed in. Code 4 must arrive
    // as Gb2312 with weight 504, while 0, 3 and 9 all become Default.
    const platform::Charset charsets[] = {Default, Ansi,     Symbol, Default, Gb2312,
                                          Big5,    ShiftJis, Hangul, Johab,   Default};
    for (int code = 0; code < std::ssize(charsets); ++code) {
        // The 5 for italic must arrive as plain true.
        Mapper().MapFont(u"One", nullptr, code, 500 + code, 5);
        EXPECT_THAT(system.requests.back(),
                    testing::FieldsAre("One", 500 + code, true, charsets[code]));
    }
}

TEST_F(FontMapper, ReadsAFontOnceAndKeysItByNameAndSize) {
    Bytes data = BitmapFont("One");
    // A known size of 0xABC bytes makes the key below predictable: "One" followed by "abc".
    data.resize(0xABC, '\n');
    const auto& system = FakeSystemFonts::Install({{"One", data}});
    // Listing the installed fonts must not read their data.
    EXPECT_EQ(system.reads, 0);
    const CCA_FaceCache* face = Map(u"One");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(Map(u"One"), face);
    // The system answers the unknown name with the same font. The key is built from the name of
    // the font found, not the one asked for, so the face is shared.
    EXPECT_EQ(Map(u"Unknown"), face);
    EXPECT_EQ(Context().GetFontMgr()->RetrieveFontFace("Oneabc", 0), face);
    // Three mappings and one lookup in the manager make four references.
    EXPECT_EQ(face->References(), 4);
    EXPECT_EQ(system.reads, 1);

    // The new manager knows none of the old faces, so the mapper has to load the font again
    // instead of handing out one it remembers.
    Context().SetFontMgr(new CCA_FontMgr);
    EXPECT_EQ(FamilyOf(Map(u"One")), "One");
}

TEST_F(FontMapper, KeepsStylesOfTheSameSizeApart) {
    // Both family names have four letters, which keeps the two data blocks the same size. A key of
    // family and size alone would give both styles one face.
    FakeSystemFonts::Install({{"One", BitmapFont("thin")}, {"One", BitmapFont("bold"), "Bold"}});
    EXPECT_EQ(FamilyOf(Map(u"One")), "thin");
    EXPECT_EQ(FamilyOf(Map(u"One Bold")), "bold");
}

TEST_F(FontMapper, OpensTheListedFileOfAFontWithoutData) {
    // Where the system has no data for a font, the mapper opens the file listed under the matched
    // name. Such a face is kept under the path alone, without a size.
    FakeSystemFonts::Install({{"Raster", {}}},
                             {{"Courier 10,12,15", kSerif}, {"Outline (TrueType)", kSans}});
    const CCA_FaceCache* face = Map(u"Courier");
    EXPECT_EQ(FamilyOf(face), "Liberation Serif");
    EXPECT_EQ(Context().GetFontMgr()->RetrieveFontFace(kSerif, 0), face);
    EXPECT_EQ(Map(u"Outline"), nullptr);
}

TEST_F(FontMapper, GivesNothingForDamagedFontsAndLeaksNoReader) {
    const auto& system = FakeSystemFonts::Install({{"Broken", RandomBytes(100)}});
    EXPECT_EQ(Mapper().GetDefaultFont(), nullptr);
    // The second call must not read the data again: a default font that failed to load is
    // remembered as missing.
    EXPECT_EQ(Mapper().GetDefaultFont(), nullptr);
    EXPECT_EQ(system.reads, 1);
    EXPECT_EQ(Map(u"Broken"), nullptr);
    EXPECT_EQ(Mapper().Try(U'A'), nullptr);

    // A fallback face that failed once is passed over, and its file is not read again.
    const int reads = system.reads;
    const std::size_t requests = system.requests.size();
    EXPECT_EQ(Mapper().Try(U'B'), nullptr);
    EXPECT_EQ(system.reads, reads);
    EXPECT_EQ(system.requests.size(), requests);
}

TEST_F(FontMapper, MakesTheDefaultAndBuiltinFontsOnce) {
    const auto& system = FakeSystemFonts::Install({{"One", BitmapFont("One")}});
    ICA_Font* font = Mapper().GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFamilyName(), "One");
    EXPECT_EQ(Mapper().GetDefaultFont(), font);
    // Two calls lead to a single request, made with an empty name so that the system chooses.
    EXPECT_THAT(system.requests, testing::ElementsAre(testing::FieldsAre(
                                     "", 400, false, platform::Charset::Default)));

    // A failure for want of memory must not stick, so the next call has to try again and succeed.
    memory.FailOnce();
    EXPECT_EQ(Mapper().GetBuiltinFont(), nullptr);
    font = Mapper().GetBuiltinFont();
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->GlyphIndexFromCharCode(U'A'), 0U);
    EXPECT_EQ(Mapper().GetBuiltinFont(), font);
}

TEST_F(FontMapper, KeepsAnEmptyBuiltinFontWhenItsLoadFails) {
    // Without an engine the outcome differs from the memory failure above: the font object is kept
    // without a face and the message is logged once for two calls. A non-null font is therefore no
    // proof of a usable one.
    Context().SetFontEngine(nullptr);
    ICA_Font* font = nullptr;
    EXPECT_EQ(ErrorsOf([&] {
                  font = Mapper().GetBuiltinFont();
                  EXPECT_EQ(Mapper().GetBuiltinFont(), font);
              }),
              "Builtin Load failed\n");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFontFace(), nullptr);
}

TEST_F(FontMapper, TriesTheFallbackFacesInOrderAndReadsEachOnce) {
    const auto& system = FakeSystemFonts::Install(
        {{"Dots", BitmapFont("Dots")}, {"Arial", ReadFile(kSans)}, {"SimSun", ReadFile(kSerif)}});
    // These are the two ends of the private use area, whose codes are turned down before the
    // system is asked.
    EXPECT_EQ(Mapper().Try(0xE000), nullptr);
    EXPECT_EQ(Mapper().Try(0xF8FF), nullptr);
    EXPECT_TRUE(system.requests.empty());

    ICA_Font* font = Mapper().Try(U'é');
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFamilyName(), "Liberation Sans");
    EXPECT_EQ(Mapper().Try(U'é'), font);
    // The fake gives Dots for "Times New Roman", the first name of the list, so Dots comes before
    // Arial for any character it has. It is loaded already, and the count of requests stays at 8.
    EXPECT_EQ(Mapper().Try(U'A')->GetFamilyName(), "Dots");
    EXPECT_EQ(system.requests.size(), 8U);
    EXPECT_EQ(system.requests.front().name, "Times New Roman");

    // No font here has this character, so the search runs to the end of the list. That makes 22
    // requests, but just three reads, one for each installed font.
    EXPECT_EQ(Mapper().Try(U'中'), nullptr);
    const std::size_t allocations = memory.Requests();
    EXPECT_EQ(Mapper().Try(U'中'), nullptr);
    // A search that fails again must cost no allocation at all.
    EXPECT_EQ(memory.Requests(), allocations);
    EXPECT_EQ(system.requests.size(), 22U);
    EXPECT_EQ(system.reads, 3);
}

TEST_F(FontMapper, TriesAFallbackFaceAgainWhenMemoryRanShortForIt) {
    // Every name of the list gets this one font, so a failure that stuck would end every search.
    for (std::size_t after = 0;; ++after) {
        FakeSystemFonts::Install({{"Arial", ReadFile(kSans)}});
        memory.FailOnce(after);
        ICA_Font* font = Mapper().Try(U'A');
        // Failing has to stop before the retry below. The result also tells whether a request did
        // fail; once none does, every allocation has had its turn and the loop ends.
        const bool failed = memory.StopFailing();
        if (!font)
            font = Mapper().Try(U'A');
        ASSERT_NE(font, nullptr) << "failing request " << after;
        EXPECT_EQ(font->GetFamilyName(), "Liberation Sans");
        EXPECT_EQ(Mapper().Try(U'B'), font);
        if (!failed)
            break;
    }
}

// A mapper of the caller's own, made from the public interface alone.
class CallersMapper : public CCA_FontMapper_BaseImpl {
public:
    explicit CallersMapper(Bytes data) : m_data(std::move(data)) {}

    CCA_FaceCache* MapFont(const CA_WChar*, const CA_WChar*, int, int, int) override {
        return nullptr;
    }

    ICA_StreamReader* GetDefaultFontData() override {
        // The count shows whether the base asks again, which it must not do even after getting
        // null.
        ++calls;
        return m_data.empty() ? nullptr : NewReader(m_data);
    }

    int calls = 0;

private:
    Bytes m_data;
};

TEST_F(FontMapper, CanBeDerivedFromTheBaseByCallers) {
    for (const bool hasData : {true, false}) {
        auto* mapper = new CallersMapper(hasData ? ReadFile(kSerif) : Bytes());
        // The context takes ownership and deletes the mapper when the next one replaces it, so the
        // test never deletes it.
        Context().SetFontMapper(mapper);
        ICA_Font* font = mapper->GetDefaultFont();
        EXPECT_EQ(mapper->GetDefaultFont(), font);
        EXPECT_EQ(mapper->calls, 1);
        EXPECT_EQ(font ? font->GetFamilyName() : "", hasData ? "Liberation Serif" : "");
        ASSERT_NE(mapper->GetBuiltinFont(), nullptr);
        EXPECT_NE(mapper->GetBuiltinFont()->GlyphIndexFromCharCode(U'A'), 0U);
        EXPECT_EQ(mapper->Try(U'A'), nullptr);
    }
}

}  // namespace
}  // namespace tessel::test
