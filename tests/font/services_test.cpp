/*
 * Checks the life of the three font services that the context holds: the engine, the mapper and
 * the manager. A log function observes the order in which they are made, and a mapper written like
 * a caller's counts its own deletions. The remaining tests show which names such a mapper gets to
 * see and that loads fail cleanly when a service is missing.
 */
#include <array>
#include <cstdarg>
#include <cstdio>

#include "font_fixture.h"

namespace tessel::test {
namespace {

using FontServices = LibraryTest;

// A mapper as a caller would write it. It holds a font, as the library's own does.
class CallersMapper : public ICA_FontMapper {
public:
    explicit CallersMapper(int& deletions) : m_deletions(deletions) {
        // Loading here needs an engine and a manager in the context before the mapper is made.
        Load(m_font, BitmapFont("Mine"));
    }
    ~CallersMapper() override {
        EXPECT_EQ(m_font.GetFamilyName(), "Mine");
        // This runs while the context lets go of the mapper. The manager must still be there,
        // because the font held here has its face in it.
        EXPECT_NE(CCA_Context::Get()->GetFontMgr(), nullptr);
        ++m_deletions;
    }

    CCA_FaceCache* MapFont(const CA_WChar*, const CA_WChar*, int, int, int) override {
        // The signature of the font is also the key under which the manager keeps its face.
        return CCA_Context::Get()->GetFontMgr()->RetrieveFontFace(m_font.GetEmbedFontSignature(),
                                                                  0);
    }
    ICA_Font* GetDefaultFont() override { return &m_font; }
    ICA_Font* GetBuiltinFont() override { return &m_font; }

private:
    int& m_deletions;
    CCA_Font m_font;
};

// The log callback carries no pointer of the caller's, so the text has to be collected in a
// global.
std::string logged;

// Notes each line with the number of font services that exist by then. Where the processor has no
// tail jump, the line comes formatted behind "%s".
void NoteLine(const char* format, ...) {
    std::array<char, 512> line;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    CCA_Context& context = *CCA_Context::Get();
    // Each service that exists adds one, so the digit after a line gives its place in the order.
    const int made = !!context.GetFontEngine() + !!context.GetFontMapper() + !!context.GetFontMgr();
    logged += line.data() + std::to_string(made);
}

TEST_F(FontServices, AreLoggedAsTheyAreMade) {
    logged.clear();
    SetQMLog(NoteLine);
    RestartContext();
    // The callback is removed at once, so that later lines do not end up in the text.
    SetQMLog(nullptr);
    EXPECT_EQ(logged, "InitFontEngine1InitFontMapper2InitFontMgr3");
}

TEST_F(FontServices, AreDeletedWhenReplacedButNotByThemselves) {
    int deletions = 0;
    Context().SetFontEngine(ICA_FontEngine::CreateFreetypeEngine());
    Context().SetFontMgr(new CCA_FontMgr);
    Context().SetFontMapper(new CallersMapper(deletions));
    // Setting a service to itself must do nothing; deleting the old one first would leave the
    // context with a dead pointer.
    Context().SetFontEngine(Context().GetFontEngine());
    Context().SetFontMgr(Context().GetFontMgr());
    Context().SetFontMapper(Context().GetFontMapper());
    EXPECT_EQ(deletions, 0);
    Context().SetFontMapper(new CallersMapper(deletions));
    EXPECT_EQ(deletions, 1);
    // The first mapper went when the second replaced it, and the second goes with the context.
    DestroyContext();
    EXPECT_EQ(deletions, 2);
}

TEST_F(FontServices, ACallersMapperGetsAllButTheStandardFonts) {
    // The context still holds the mapper when this function returns, so the counter must outlive
    // it.
    static int deletions = 0;
    Context().SetFontMapper(new CallersMapper(deletions));
    CCA_Font font;
    ASSERT_TRUE(font.LoadFont(u"DejaVu Sans", nullptr, 1, 400, 0));
    EXPECT_EQ(font.GetFamilyName(), "Mine");
    // "Arial" is served from the embedded fonts although the caller's mapper would have answered
    // for either name.
    ASSERT_TRUE(font.LoadFont(u"Arial", u"DejaVu Sans", 1, 400, 0));
    EXPECT_EQ(font.GetEmbedFontSignature(), "Helvetica");
    // The caller's class does not define Try, so this is the answer of the interface itself.
    EXPECT_EQ(Context().GetFontMapper()->Try(U'A'), nullptr);
}

TEST_F(FontServices, LoadsFailWithoutAnEngineOrAManager) {
    const auto expectFailure = [] {
        CCA_Font font;
        EXPECT_FALSE(Load(font, BitmapFont("Dots")));
        EXPECT_FALSE(font.LoadFont(u"Courier", nullptr, 1, 400, 0));
    };
    Context().SetFontEngine(nullptr);
    EXPECT_EQ(Context().GetFontEngine(), nullptr);
    expectFailure();
    // The restart brings the engine back, so that the second round lacks the manager alone.
    RestartContext();
    Context().SetFontMgr(nullptr);
    expectFailure();
}

}  // namespace
}  // namespace tessel::test
