/*
 * Runs the real system lookup on chosen font files. PrivateFonts sets what is installed, and
 * RestartContext then makes the library look again, so the two belong in that order. The
 * FontLanguage tests need no context: they check how a Chinese, Japanese or Korean language is
 * derived from a character set, a font name or a locale, which decides whether a font with such
 * glyphs is preferred. The last test draws text and measures weight and slant on the page.
 */
#include "font/win_font_mapper.h"
#include "font_fixture.h"
#include "platform/font_language.h"

namespace tessel::test {
namespace {

using SystemFonts = LibraryTest;

const std::vector<std::string> kDebianFonts = {
    "liberation2/LiberationSans-*", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSansCondensed*",
    "wqy/wqy-microhei.ttc"};

CCA_String FaceFor(const CA_WChar* family, const CA_WChar* secondName = nullptr,
                   int charset = CA_FontCharset_Default, int weight = 400, int italic = 0) {
    CCA_Font font;
    // The result is ignored on purpose: a failed load leaves an empty PostScript name, so an
    // expected "" below means that no font was found.
    font.LoadFont(family, secondName, charset, weight, italic);
    return font.GetPostscriptName();
}

TEST_F(SystemFonts, AreFoundByFamilyStyleFullNameAndLocalisedName) {
    const PrivateFonts fonts(kDebianFonts);
    RestartContext();
    EXPECT_EQ(FaceFor(u"Liberation Sans"), "LiberationSans");
    // An installed family is taken by its name even when the character set suggests another font.
    EXPECT_EQ(FaceFor(u"Liberation Sans", nullptr, CA_FontCharset_Gb2312, 0), "LiberationSans");
    EXPECT_EQ(FaceFor(u"Liberation Sans", nullptr, 1, 700, 1), "LiberationSans-BoldItalic");
    EXPECT_EQ(FaceFor(u"LiberationSans-Italic"), "LiberationSans-Italic");
    EXPECT_EQ(FaceFor(u"Liberation Sans,Bold"), "LiberationSans-Bold");
    EXPECT_EQ(FaceFor(u"DejaVuSansCondensed-BoldOblique"), "DejaVuSansCondensed-BoldOblique");
    // The chosen files hold no bold in the normal width, so the bold of the condensed width is the
    // nearest.
    EXPECT_EQ(FaceFor(u"DejaVu Sans Bold"), "DejaVuSansCondensed-Bold");
    EXPECT_EQ(FaceFor(u"文泉驿微米黑"), "WenQuanYiMicroHei");
    EXPECT_EQ(FaceFor(u"文泉驿等宽微米黑"), "WenQuanYiMicroHeiMono");
    EXPECT_EQ(FaceFor(u"Unknown"), "DejaVuSans");
    EXPECT_EQ(FaceFor(u"Unknown", nullptr, CA_FontCharset_Symbol), "LiberationSans");

    auto& mapper = dynamic_cast<Win_FontMapper&>(*Context().GetFontMapper());
    EXPECT_EQ(mapper.GetNameMatcher().Match(u"文泉驿微米黑"), u"文泉驿微米黑");
    EXPECT_EQ(mapper.GetDefaultFont()->GetPostscriptName(), "DejaVuSans");
}

TEST_F(SystemFonts, GiveChineseGlyphsToChineseDocumentsInAnyLocale) {
    const PrivateFonts fonts(kDebianFonts);
    // Fontconfig reads this once, so it counts when the test has its own process, as under CTest.
    const ScopedEnvironment language("FC_LANG", "de");
    RestartContext();
    // None of these families is installed. The names alone have to tell that ideographs are
    // needed, the Japanese and Korean ones included.
    for (const CA_WChar* family :
         {u"宋体", u"SimSun", u"仿宋_GB2312", u"FZHTJW--GB1-0", u"MS Gothic", u"Adobe Song Std",
          u"STXingkai", u"STSong-Light", u"MSungStd-Light-Acro", u"HeiseiMin-W3",
          u"HYSMyeongJo-Medium", u"AR PL UMing", u"Arial Unicode MS"})
        EXPECT_EQ(FaceFor(family), "WenQuanYiMicroHei")
            << CCA_StringConverter::unicode_to_utf8(family);
    // Here the name says nothing and the character set decides; in the next check it is the second
    // name.
    EXPECT_EQ(FaceFor(u"Unknown", nullptr, CA_FontCharset_Big5), "WenQuanYiMicroHei");
    EXPECT_EQ(FaceFor(u"F1", u"楷体"), "WenQuanYiMicroHei");
    ICA_Font* fallback = Context().GetFontMapper()->Try(U'中');
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(fallback->GlyphIndexFromCharCode(U'中'), 0U);
}

TEST_F(SystemFonts, AFontWithOnlySomeIdeographsBeatsALatinOne) {
    const PrivateFonts fonts({"dejavu/DejaVuSans.ttf"});
    // The serif font is given a character map with some ideographs. It covers few of them, but the
    // other font installed is the worse choice for a Chinese name.
    WriteFile(fonts.Folder() / "fonts/few.ttf", WithCharacterMap(ReadFile(kSerif), 10, U'中', 40));
    RestartContext();
    EXPECT_EQ(FaceFor(u"宋体"), "LiberationSerif");
}

TEST_F(SystemFonts, AFontOfFixedSizeDoesNotCountAsInstalled) {
    const PrivateFonts fonts({"dejavu/DejaVuSans.ttf"});
    // The bitmap font calls itself "Arial", so it would win over the embedded font if it counted
    // as installed.
    WriteFile(fonts.Folder() / "fonts/dots.bdf", BitmapFont("Arial"));
    RestartContext();
    EXPECT_EQ(FaceFor(u"Arial"), "NimbusSans-Regular");
    // "Arial Regular" is no alias of a standard font, so the system is asked, and it too must pass
    // over the bitmap font.
    EXPECT_EQ(FaceFor(u"Arial Regular"), "DejaVuSans");
}

TEST_F(SystemFonts, WithNoneInstalledTheEmbeddedFontsStillWork) {
    const PrivateFonts fonts({});
    RestartContext();
    ICA_FontMapper& mapper = *Context().GetFontMapper();
    EXPECT_EQ(FaceFor(u"Arial"), "NimbusSans-Regular");
    // The builtin font is embedded and works without the system, whereas the default and the
    // fallback fonts come from it.
    EXPECT_EQ(mapper.GetBuiltinFont()->GetPostscriptName(), "DejaVuSans");
    EXPECT_EQ(FaceFor(u"宋体"), "");
    EXPECT_EQ(mapper.GetDefaultFont(), nullptr);
    EXPECT_EQ(mapper.Try(U'A'), nullptr);
}

TEST_F(SystemFonts, AFontThatWasRemovedFailsToLoad) {
    const PrivateFonts fonts({"dejavu/DejaVuSans.ttf"});
    RestartContext();
    // The file goes after the context has started, so the name is still known when it is asked
    // for. The load must then fail rather than serve something else.
    fonts.Folder().Run("rm fonts/*");
    EXPECT_EQ(FaceFor(u"DejaVu Sans"), "");
}

TEST(FontLanguage, FollowsTheCharacterSetAndThenTheName) {
    using enum platform::Charset;
    // A character set that implies a language beats the name: 宋体 is zh-cn by itself but zh-tw with
    // Big5. Ansi implies none and leaves it to the name. "Gothic" alone proves nothing, hence no
    // language for "Century Gothic", and a subset prefix such as "ABCDEF+" is skipped. A name that
    // is not valid UTF-8 gives none.
    const std::tuple<const char*, platform::Charset, std::string> cases[] = {
        {"Arial", Ansi, ""},
        {"Century Gothic", Default, ""},
        {"\xFF", Default, ""},
        {"宋体", Ansi, "zh-cn"},
        {"宋体", Big5, "zh-tw"},
        {"Arial", Gb2312, "zh-cn"},
        {"Arial", ShiftJis, "ja"},
        {"Arial", Johab, "ko"},
        {"明朝 ゴシック", Default, "ja"},
        {"굴림", Default, "ko"},
        {"ABCDEF+SIMHEI", Default, "zh-cn"},
        {"PMingLiU", Default, "zh-tw"},
        {"Yu Gothic", Default, "ja"},
        {"Malgun Gothic", Default, "ko"},
    };
    for (const auto& [name, charset, expected] : cases) {
        const auto* language = platform::CjkLanguageOf({.name = name, .charset = charset});
        EXPECT_EQ(language ? language->tag : "", expected) << name;
    }
}

TEST(FontLanguage, KnowsTheLatinNamesOfWellKnownFaces) {
    // Every row of the table of names, as documents write them.
    const std::pair<const char*, std::string> cases[] = {
        {"Adobe Song Std", "zh-cn"},
        {"AdobeSongStd-Light", "zh-cn"},
        {"Adobe Heiti Std R", "zh-cn"},
        {"AdobeKaitiStd-Regular", "zh-cn"},
        {"Adobe Fangsong Std", "zh-cn"},
        {"AdobeMingStd-Light", "zh-tw"},
        {"AdobeMyungjoStd-Medium", "ko"},
        {"Adobe Gothic Std B", "ko"},
        {"STHeitiTC-Light", "zh-tw"},
        {"STKaiti TC", "zh-tw"},
        {"STSongTC-Regular", "zh-tw"},
        {"STBaoli", "zh-cn"},
        {"STCaiyun", "zh-cn"},
        {"STFangsong", "zh-cn"},
        {"STHeitiSC-Light", "zh-cn"},
        {"STHupo", "zh-cn"},
        {"STKaiti-Regular", "zh-cn"},
        {"STLibian SC", "zh-cn"},
        {"STLiti", "zh-cn"},
        {"STSong-Light-UniGB-UCS2-H", "zh-cn"},
        {"STSongStd-Light", "zh-cn"},
        {"STXihei", "zh-cn"},
        {"stxingkai", "zh-cn"},
        {"STXinwei", "zh-cn"},
        {"STYuanti SC", "zh-cn"},
        {"STZhongsong", "zh-cn"},
        {"MSungStd-Light-Acro", "zh-tw"},
        {"MSung-Light", "zh-tw"},
        {"MHei-Medium", "zh-tw"},
        {"MKai-Medium", "zh-tw"},
        {"HeiseiMin-W3", "ja"},
        {"HeiseiKakuGo-W5", "ja"},
        {"KozMinPr6N-Regular", "ja"},
        {"KozGoPr6N-Medium", "ja"},
        {"KozMinPro-Regular-Acro", "ja"},
        {"Kozuka Gothic Pro", "ja"},
        {"HYSMyeongJo-Medium", "ko"},
        {"HYGoThic-Medium", "ko"},
        {"HYKHeadLine-Medium", "ko"},
        {"AR PL UMing CN", "zh-cn"},
        {"AR PL UKai CN", "zh-cn"},
        {"AR PL UMing TW", "zh-tw"},
        {"AR PL UKai HK", "zh-tw"},
        {"BiauKai", "zh-tw"},
        {"Hiragino Sans GB W3", "zh-cn"},
        {"HiraginoSansGB-W6", "zh-cn"},
        {"Hiragino Mincho ProN", "ja"},
        {"Arial Unicode MS", "zh-cn"},
        {"ArialUnicodeMS", "zh-cn"},
        // Names that only begin like some of them.
        {"MS Sung", ""},
        {"Arial Unicode", ""},
        {"ST", ""},
        {"Kozu", ""},
    };
    for (const auto& [name, expected] : cases) {
        const auto* language = platform::CjkLanguageOf({.name = name});
        EXPECT_EQ(language ? language->tag : "", expected) << name;
    }
    // The first name tells nothing, so the second one is consulted.
    const auto* language = platform::CjkLanguageOf({.name = "F1", .secondName = "MHei-Medium"});
    EXPECT_EQ(std::string(language ? language->tag : ""), "zh-tw");
}

TEST(FontLanguage, OfTheDefaultFontFollowsTheUsersLocale) {
    // For Chinese the region decides: TW and HK give zh-tw, while CN, SG and no region give zh-cn.
    // What follows a dot or "@" is ignored. The language must match as a whole, so "zhx" is not
    // taken for "zh".
    const std::pair<const char*, std::string> cases[] = {
        {"zh_CN.UTF-8", "zh-cn"}, {"zh_SG.GBK", "zh-cn"},
        {"zh", "zh-cn"},          {"zh_TW.Big5", "zh-tw"},
        {"zh_HK.UTF-8", "zh-tw"}, {"ja_JP.eucJP", "ja"},
        {"ko_KR@euro", "ko"},     {"de_DE.UTF-8", ""},
        {"C.UTF-8", ""},          {"", ""},
        {"zhx_CN", ""},
    };
    for (const auto& [locale, expected] : cases) {
        const auto* language = platform::CjkLanguageOfLocale(locale);
        EXPECT_EQ(language ? language->tag : "", expected) << locale;
    }
}

TEST_F(SystemFonts, GiveTheDefaultFontTheGlyphsOfTheUsersLanguage) {
    const PrivateFonts fonts(kDebianFonts);
    // LC_ALL comes before LC_CTYPE, and that before LANG. With LC_CTYPE out of the way, an empty
    // LC_ALL in the loop falls through to the German LANG.
    const ScopedEnvironment category("LC_CTYPE", nullptr);
    const ScopedEnvironment fallback("LANG", "de_DE.UTF-8");
    const std::pair<const char*, std::string> cases[] = {
        {"zh_CN.UTF-8", "WenQuanYiMicroHei"},
        {"zh_TW.UTF-8", "WenQuanYiMicroHei"},
        {"ja_JP.UTF-8", "WenQuanYiMicroHei"},
        {"ko_KR.UTF-8", "WenQuanYiMicroHei"},
        {"", "DejaVuSans"},
        {"C.UTF-8", "DejaVuSans"},
    };
    for (const auto& [locale, expected] : cases) {
        const ScopedEnvironment user("LC_ALL", locale);
        // The mapper makes its default font once, so a new context is needed for each locale.
        RestartContext();
        ICA_Font* font = Context().GetFontMapper()->GetDefaultFont();
        ASSERT_NE(font, nullptr) << locale;
        EXPECT_EQ(font->GetPostscriptName(), expected.c_str()) << locale;
        // Documents that name their fonts are not swayed by the locale.
        EXPECT_EQ(FaceFor(u"Unknown"), "DejaVuSans") << locale;
    }
}

// How much ink a line of text leaves on a white page, and how far right of the bottom half's centre
// of gravity that of the top half lies.
std::pair<double, double> InkAndLean(CCA_Font& font, std::u32string_view text, int weight,
                                     int italic) {
    CCA_Dib page;
    page.Create(200, 60, CA_DibFormat_Bgr24);
    page.Fill(0xFFFFFFFF);
    const CCA_Matrix matrix(40, 0, 0, 40, 0, 0);
    // The pen stands on the baseline, 45 rows down. Letters of 40 pixels to the em then reach into
    // both halves of the page.
    CCA_Point pen(5, 45);
    for (const char32_t code : text) {
        const unsigned int glyph = font.GlyphIndexFromCharCode(code);
        EXPECT_NE(glyph, 0U);
        CCA_Point origin;
        const CCA_Dib* mask =
            font.GetGlyphBitmap(glyph, &matrix, CA_GlyphBitmapType_Gray, weight, italic, origin);
        CCA_Rect place(0, 0, mask->GetWidth(), mask->GetHeight());
        // The origin counts upwards from the baseline while rows count downwards, hence the minus
        // for y.
        place.OffsetRect(pen.x + origin.x, pen.y - origin.y);
        EXPECT_TRUE(page.CompositeMask(place, mask, 0xFF000000, {}));
        // Widths are in thousandths of the em: a glyph of 722 moves the pen by 722 * 40 / 1000 =
        // 28 pixels, the fraction being dropped.
        pen.x += font.GetGlyphWidth(static_cast<int>(glyph)) * 40 / 1000;
    }
    double ink[2] = {};
    double moment[2] = {};
    for (int y = 0; y < page.GetHeight(); ++y) {
        for (int x = 0; x < page.GetWidth(); ++x) {
            // Black on white leaves the three channels equal, so the first byte of the pixel is
            // enough: 255 counts as 0, 51 as 0.8 and 0 as 1.
            const double darkness = 1 - *page.GetScanline(x, y) / 255.0;
            // The page has 60 rows, so y / 30 is 0 for the top half and 1 for the bottom half.
            ink[y / 30] += darkness;
            moment[y / 30] += darkness * x;
        }
    }
    // Moment divided by ink is the mean column of a half. With 32 above and 29 below, the lean is
    // 3. Both halves need some ink, or the division has no meaningful result.
    return {ink[0] + ink[1], moment[0] / ink[0] - moment[1] / ink[1]};
}

TEST_F(SystemFonts, DrawRegularBoldAndSlantedTextOntoAPage) {
    const PrivateFonts fonts(kDebianFonts);
    RestartContext();
    // These characters are nearly symmetric, so upright text leans little and a slant stands out.
    for (const auto& [family, text] :
         {std::pair(u"Arial", U"HIO"), std::pair(u"宋体", U"中田回")}) {
        CCA_Font font;
        ASSERT_TRUE(font.LoadFont(family, nullptr, CA_FontCharset_Default, 400, 0));
        const auto [ink, lean] = InkAndLean(font, text, 400, 0);
        EXPECT_GT(ink, 400);
        // The font was loaded as regular, and weight and slant are passed in when drawing, so both
        // effects have to be made from the same regular face.
        EXPECT_GT(InkAndLean(font, text, 700, 0).first, ink * 1.2);
        EXPECT_GT(InkAndLean(font, text, 400, 1).second, lean + 2);
    }
}

}  // namespace
}  // namespace tessel::test
