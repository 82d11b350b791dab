#include "fake_system_fonts.h"

namespace tessel::test {
namespace {

// Maps '1' and '2' into its file, the latter to a code that is missing, and turns '3' into 'A'.
class Host : public IWMFontMgr {
public:
    bool FindFontFile(const CCA_WString& family, CCA_String* fontKey,
                      CCA_String* filePath) override {
        *fontKey = CCA_StringConverter::unicode_to_utf8(family);
        *filePath = path;
        return path != nullptr;
    }

    bool MapCharCode(const CCA_String* fontKey, unsigned int* code,
                     unsigned int* codeInFile) override {
        lastKey = *fontKey;
        *codeInFile = *code == U'1' ? U'W' : U'中';
        if (*code == U'3')
            *code = U'A';
        return *code == U'1' || *code == U'2';
    }

    const char* path = kSansBoldItalic;
    std::string lastKey;
};

class HostFont : public LibraryTest {
protected:
    static constexpr unsigned int kSecond = 0x40000000;

    HostFont() {
        FakeSystemFonts::Install({});
        Load(hostFile, ReadFile(kSansBoldItalic));
        own.LoadFont(u"Courier", nullptr, 1, 400, 0);
    }

    static int LoadByName(ICA_Font& font, const CA_WChar* family) {
        return font.LoadFont(family, nullptr, 1, 400, 0);
    }

    Host host;
    CCA_Font hostFile;
    CCA_Font own;
};

TEST_F(HostFont, AsksTheHostFirstAndItsOwnFaceOtherwise) {
    CCA_WMFont font(&host);
    ASSERT_TRUE(LoadByName(font, u"Courier"));
    EXPECT_EQ(font.GetFontFace(), own.GetFontFace());
    const unsigned int w = hostFile.GlyphIndexFromCharCode(U'W');
    const std::string output = ErrorsOf([&] {
        EXPECT_EQ(font.GlyphIndexFromCharCode(U'1'), w | kSecond);
        EXPECT_EQ(font.GlyphIndexFromCharCode(U'2'), own.GlyphIndexFromCharCode(U'2'));
        EXPECT_EQ(font.GlyphIndexFromCharCode(U'3'), own.GlyphIndexFromCharCode(U'A'));
    });
    EXPECT_EQ(output, "glyphindex=" + std::to_string(w) + "\nglyphindex=0\n");
    EXPECT_EQ(host.lastKey, "Courier");
}

TEST_F(HostFont, RoutesEachGlyphToItsFaceAlsoInACopy) {
    auto original = std::make_unique<CCA_WMFont>(&host);
    ASSERT_TRUE(LoadByName(*original, u"Courier"));
    CCA_WMFont font(*original);
    original.reset();
    CCA_Font none;
    CCA_WMFont withoutSecond(&host);
    withoutSecond.Copy(own);

    const std::tuple<CCA_WMFont&, unsigned int, CCA_Font&> cases[] = {
        {font, 40, own}, {font, 40 | kSecond, hostFile}, {withoutSecond, 40 | kSecond, none}};
    for (const auto& [asked, glyph, expected] : cases) {
        const int value = static_cast<int>(glyph);
        EXPECT_EQ(asked.GetGlyphWidth(value), expected.GetGlyphWidth(40));
        EXPECT_EQ(asked.GetGlyphHeight(value), expected.GetGlyphHeight(40));
        EXPECT_TRUE(asked.GetGlyphBBox(value).EqualRect(expected.GetGlyphBBox(40)));
        EXPECT_EQ(asked.GetGlyphData(value).pointCount, expected.GetGlyphData(40).pointCount);
        EXPECT_EQ(asked.GetGlyphPath(glyph, 700, 1), expected.GetGlyphPath(40, 700, 1));
        EXPECT_EQ(Draw(asked, glyph), Draw(expected, 40));
    }
}

TEST_F(HostFont, KeepsOrReplacesTheSecondFaceAndItsKeyAsTheLoadsGo) {
    const TempDir folder;
    const std::string damaged = folder / "damaged";
    WriteFile(damaged, RandomBytes(100));
    const struct {
        const CA_WChar* family;
        const char* path;
        int result;
        const char* key;
        bool hasSecondFace;
    } steps[] = {
        {u"HostOnly", kSans, 1, "HostOnly", true},
        {u"Courier", nullptr, 1, "HostOnly", true},
        {u"Courier", "/no/such/file", 1, "HostOnly", true},
        {u"Unknown", nullptr, 0, "HostOnly", true},
        {u"Unknown", damaged.c_str(), 0, "HostOnly", false},
        {u"Courier", damaged.c_str(), 1, "Courier", false},
    };
    CCA_WMFont font(&host);
    for (const auto& [family, path, result, key, hasSecondFace] : steps) {
        host.path = path;
        EXPECT_EQ(LoadByName(font, family), result);
        font.GlyphIndexFromCharCode(U'x');
        EXPECT_EQ(host.lastKey, key);
        EXPECT_EQ(font.GetGlyphWidth(40 | kSecond) > 0, hasSecondFace);
    }
}

TEST_F(HostFont, ForEmbeddingLoadsOnlyTheHostsFileIntoItsOwnManager) {
    CCA_FontMgr manager;
    const CCA_WMFontForEmbed original(&host, &manager);
    CCA_WMFontForEmbed font(original);
    host.path = nullptr;
    EXPECT_FALSE(LoadByName(font, u"Courier"));
    EXPECT_EQ(font.GlyphIndexFromCharCode(U'1'), 0U);

    font.Copy(own);
    host.path = kSansBoldItalic;
    EXPECT_TRUE(LoadByName(font, u"Arial"));
    EXPECT_EQ(font.GetFontFace(), own.GetFontFace());
    EXPECT_EQ(font.GetGlyphWidth(40 | kSecond), hostFile.GetGlyphWidth(40));
    EXPECT_NE(manager.RetrieveFontFace(hostFile.GetEmbedFontSignature(), 0), nullptr);
}

}  // namespace
}  // namespace tessel::test
