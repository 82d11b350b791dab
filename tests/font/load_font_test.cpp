/*
 * Loads fonts through CCA_Font::LoadFont and checks which of three sources answers: the embedded
 * standard fonts, the installed fonts of a fake system, or nobody. The tests load again and again
 * into the fixture's one font, so a few checks also show what a load leaves behind from the one
 * before. The last test looks at the request that reaches the system rather than at the font that
 * comes back.
 */
#include "fake_system_fonts.h"

namespace tessel::test {
namespace {

class LoadFont : public LibraryTest {
protected:
    int LoadByName(const CA_WChar* family, const CA_WChar* secondName = nullptr, int weight = 400,
                   int italic = 0) {
        return font.LoadFont(family, secondName, CA_FontCharset_Ansi, weight, italic);
    }

    CCA_Font font;
};

TEST_F(LoadFont, ServesTheStandardFontsEvenWithoutAMapper) {
    const struct {
        const CA_WChar* alias;
        const char* name;
        const char* embedded;
    } cases[] = {
        {u"Courier New", "Courier", "NimbusMonoPS-Regular"},
        {u"CourierNewPS-BoldMT", "Courier-Bold", "NimbusMonoPS-Bold"},
        {u"Courier,BoldItalic", "Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
        {u"CourierStd-Oblique", "Courier-Oblique", "NimbusMonoPS-Italic"},
        {u"ARIAL", "Helvetica", "NimbusSans-Regular"},
        {u"Arial,Bold", "Helvetica-Bold", "NimbusSans-Bold"},
        {u"helvetica-bolditalic", "Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
        {u"Arial Italic", "Helvetica-Oblique", "NimbusSans-Italic"},
        {u" Times\tNew Roman\r\n", "Times-Roman", "NimbusRoman-Regular"},
        {u"Minion-Bold", "Times-Bold", "NimbusRoman-Bold"},
        {u"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic", "NimbusRoman-BoldItalic"},
        {u"TimesItalic", "Times-Italic", "NimbusRoman-Italic"},
        {u"SymbolMT", "Symbol", "StandardSymbolsPS"},
        {u"ZapfDingbats", "ZapfDingbats", "D050000L"},
    };
    // Without a mapper no installed font can answer, so a success below must come from the
    // embedded data.
    Context().SetFontMapper(nullptr);
    for (const auto& [alias, name, embedded] : cases) {
        ASSERT_TRUE(LoadByName(alias)) << name;
        EXPECT_EQ(font.GetEmbedFontSignature(), name);
        // The signature is the standard name while the PostScript name is that of the embedded
        // face, so "ARIAL" reports Helvetica and NimbusSans-Regular.
        EXPECT_EQ(font.GetPostscriptName(), embedded);
        EXPECT_GT(Draw(font, font.GlyphIndexFromCharCode(U'a')).width, 4) << name;
        EXPECT_NE(font.GlyphIndexFromCharCode(U'a'), 0U) << name;
    }
    // Near misses must not count as aliases: "Times" alone and "Arial2" fail just like an empty or
    // a null name.
    for (const CA_WChar* other : {u"Times", u"Arial2", u"", static_cast<const CA_WChar*>(nullptr)})
        EXPECT_FALSE(LoadByName(other));
    // The loop above had loaded a face, and the failed loads must have dropped it.
    EXPECT_EQ(font.GetFontFace(), nullptr);
}

TEST_F(LoadFont, KeepsAStandardFontInTheContextsManagerUnderItsNameAndSize) {
    FakeSystemFonts::Install({});
    // The font is given a manager of its own, yet its face must turn up in the context's, where
    // standard faces are shared.
    CCA_FontMgr own;
    CCA_Font times(&own);
    ASSERT_TRUE(times.LoadFont(u"Times-Roman", nullptr, 1, 400, 0));
    CCA_String key;
    // The key is the name followed directly by the data size in hexadecimal, so a size of 2748
    // bytes would end it in "abc".
    key.Format("Times-Roman%x", static_cast<unsigned int>(ReadFile(kCff).size()));
    EXPECT_EQ(Context().GetFontMgr()->RetrieveFontFace(key, 0), times.GetFontFaceCache());
}

TEST_F(LoadFont, PrefersAnInstalledFontOnlyUnderItsExactName) {
    // The fake system answers a name it lacks with its first font, which is why "Unknown" gives
    // "Other".
    FakeSystemFonts::Install({{"Other", BitmapFont("Other")},
                              {"Arial", BitmapFont("Arial")},
                              {"Courier New", BitmapFont("Courier New")}});
    // An exact installed name beats the embedded font, and "arial" misses "Arial" by its case. An
    // installed second name also wins over a standard first name, but a standard second name such
    // as "Symbol" is not served from the embedded fonts.
    const struct {
        const CA_WChar* family;
        const CA_WChar* secondName;
        const char* expected;
    } cases[] = {
        {u"Arial", nullptr, "Arial"},       {u"arial", nullptr, "Nimbus Sans"},
        {u"ArialMT", u"Arial", "Arial"},    {u"Helvetica", u"Other", "Other"},
        {u"Helvetica", u"", "Nimbus Sans"}, {u"Courier", nullptr, "Nimbus Mono PS"},
        {u"Unknown", u"Symbol", "Other"},
    };
    for (const auto& [family, secondName, expected] : cases) {
        ASSERT_TRUE(LoadByName(family, secondName));
        EXPECT_EQ(font.GetFamilyName(), expected);
    }
    // The last case got its font from the mapper, which leaves the signature of the Courier case
    // before it in place.
    EXPECT_EQ(font.GetEmbedFontSignature(), "Courier");
}

TEST_F(LoadFont, TakesWeightSlantAndVendorCodesFromTheName) {
    // Of two weight words the first counts, so "Light Bold" gives 300. An asked 700 stands against
    // "Light", but "ExtraBold" turns an asked 900 into 800. Vendor codes are replaced in either
    // case of letters, though just as whole names: one more "X" and the name goes through
    // unchanged.
    const struct {
        const CA_WChar* family;
        int asked;
        const char* name;
        int weight;
        bool italic;
    } cases[] = {
        {u"Foo", 0, "Foo", 0, false},
        {u"Foo-THIN", 400, "Foo-THIN", 100, false},
        {u"Foo UltraLight", 400, "Foo UltraLight", 200, false},
        {u"Foo SemiLight", 400, "Foo SemiLight", 300, false},
        {u"Foo Light Bold", 400, "Foo Light Bold", 300, false},
        {u"Foo Light", 700, "Foo Light", 700, false},
        {u"Foo Medium Oblique", 400, "Foo Medium Oblique", 500, true},
        {u"Foo DemiBold", 400, "Foo DemiBold", 600, false},
        {u"Foo,BoldItalic", 400, "Foo,BoldItalic", 700, true},
        {u"Foo ExtraBold Black", 900, "Foo ExtraBold Black", 800, false},
        {u"Arial Black", 400, "Arial Black", 900, false},
        {u"fzbsjw--gb1-0", 400, "FZBaoSong-Z04S", 400, false},
        {u"FZXBSJW--GB1-0", 400, "FZXiaoBiaoSong-B05S  ", 400, false},
        {u"FZLSFW--GB1-0", 400, "FZLiShu-S01T", 400, false},
        {u"FZBSJW--GB1-0X", 400, "FZBSJW--GB1-0X", 400, false},
    };
    const auto& system = FakeSystemFonts::Install({});
    for (const auto& [family, asked, name, weight, italic] : cases) {
        // Nothing is installed, so the load has to fail; what counts is the request it made on the
        // way.
        EXPECT_FALSE(LoadByName(family, nullptr, asked));
        EXPECT_THAT(system.requests.back(),
                    testing::FieldsAre(name, weight, italic, platform::Charset::Ansi));
    }
}

}  // namespace
}  // namespace tessel::test
