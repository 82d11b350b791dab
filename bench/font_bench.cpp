/*
 * Times glyph drawing, font loading and context start-up against FreeType, Fontconfig or the
 * library itself in an easier state. The glyph cases draw one run of glyphs per sample font, at
 * one size when they have been drawn before and at many slightly different sizes when they have
 * not. The colliding-font case loads near-identical fonts into one manager and compares that with
 * loading into a new one. RegisterCases pairs each timed function with its yardstick; set-up stays
 * ahead of the timed loop or between a pause and a resume of the clock.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <tessel/tessel.h>

#include "support/harness.h"

namespace tessel::bench {
namespace {

struct Sample {
    const char* name;
    const char* path;
    unsigned int firstGlyph;
};

constexpr Sample kSamples[] = {
    {"latin", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", 36},
    {"chinese", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 5000},
};

constexpr unsigned int kGlyphCount = 58;
constexpr int kPixelsPerEm = 16;
// An uncached run draws the glyphs at this many sizes, which differ by the least that counts.
constexpr int kSizeCount = 16;

void Load(CCA_Font& font, const Sample& sample) {
    const std::unique_ptr<ICA_StreamReader> file(
        ICA_StreamReader::CreateFileStreamReader(sample.path));
    Require(font.LoadFromStream(file.get(), 0), "loading a font");
}

void DrawGlyphs(CCA_Font& font, const Sample& sample, int sizeCount) {
    for (int step = 0; step < sizeCount; ++step) {
        // Step 0 draws at 16 pixels per em and step 15 at 16 + 15/1024. These are exact in a
        // float, so no two steps fall together.
        const float size = kPixelsPerEm + static_cast<float>(step) / 1024;
        const CCA_Matrix matrix(size, 0, 0, size, 0, 0);
        for (unsigned int i = 0; i < kGlyphCount; ++i) {
            CCA_Point origin;
            Require(font.GetGlyphBitmap(sample.firstGlyph + i, &matrix, CA_GlyphBitmapType_Gray, 0,
                                        0, origin),
                    "drawing a glyph");
        }
    }
}

void DrawCached(benchmark::State& state, const Sample& sample) {
    CCA_Font font;
    Load(font, sample);
    // Untimed first run, after which the loop asks for the same glyphs at the same size again.
    DrawGlyphs(font, sample, 1);
    for (auto _ : state)
        DrawGlyphs(font, sample, 1);
}

void DrawUncached(benchmark::State& state, const Sample& sample) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            // Declared before the font, so it outlives it. Both are new in each pass and are
            // destroyed at the closing brace, while the clock stands still.
            CCA_FontMgr manager;
            CCA_Font font(&manager);
            Load(font, sample);
            state.ResumeTiming();
            DrawGlyphs(font, sample, kSizeCount);
            state.PauseTiming();
        }
        // The clock must run again when the pass ends, as the benchmark library stops it itself
        // after the last one.
        state.ResumeTiming();
    }
}

void DrawWithFreeType(benchmark::State& state, const Sample& sample, int sizeCount) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Require(!FT_Init_FreeType(&library) && !FT_New_Face(library, sample.path, 0, &face) &&
                !FT_Set_Pixel_Sizes(face, 0, 64),
            "opening a face");
    for (auto _ : state) {
        for (int step = 0; step < sizeCount; ++step) {
            // In 16.16 fixed point 16 * 1024 is a quarter, which takes the 64-pixel face to 16
            // pixels per em. One more unit adds 64/65536, or 1/1024 of a pixel, the same step as
            // in DrawGlyphs.
            FT_Matrix matrix = {kPixelsPerEm * 1024 + step, 0, 0, kPixelsPerEm * 1024 + step};
            FT_Set_Transform(face, &matrix, nullptr);
            for (unsigned int i = 0; i < kGlyphCount; ++i)
                Require(!FT_Load_Glyph(face, sample.firstGlyph + i, FT_LOAD_RENDER), "rendering");
        }
    }
    // Also frees the face, which belongs to the library.
    FT_Done_FreeType(library);
}

// Loads copies of a font that differ only after its last whole word, which the sums of its
// signature leave out, so that all of them have the same first key.
class CollidingFonts {
public:
    CollidingFonts() {
        Restart();
        const std::unique_ptr<ICA_StreamReader> file(
            ICA_StreamReader::CreateFileStreamReader(kSamples[0].path));
        Require(file != nullptr, "opening a font");
        // Room for the whole file and exactly three bytes after the last whole word: 1001 bytes
        // give 1003, and so do 1000 and 1003.
        m_data.resize(file->GetSize() / 4 * 4 + 3);
        Require(file->ReadBlock(m_data.data(), file->GetSize()), "reading a font");
    }

    void LoadNext() {
        const unsigned int serial = m_serial++;
        // Overwrites the three odd bytes with the low bytes of the serial on a little-endian
        // machine, so the copies stay distinct for 2^24 loads.
        std::memcpy(m_data.data() + m_data.size() - 3, &serial, 3);
        m_fonts.push_back(std::make_unique<CCA_Font>(m_managers.back().get()));
        Require(m_fonts.back()->LoadFromData(m_data.data(), static_cast<int>(m_data.size()), 0),
                "loading a font");
    }

    // Goes on in a new manager. The old one keeps its fonts, so that both cases hold as much
    // memory.
    void Restart() { m_managers.push_back(std::make_unique<CCA_FontMgr>()); }

    ~CollidingFonts() { m_fonts.clear(); }

private:
    std::vector<unsigned char> m_data;
    unsigned int m_serial = 0;
    std::vector<std::unique_ptr<CCA_FontMgr>> m_managers;
    std::vector<std::unique_ptr<CCA_Font>> m_fonts;  // They go before their managers.
};

constexpr int kCollidingFonts = 400;

// From the 400th on.
void LoadAfterCollidingFonts(benchmark::State& state) {
    CollidingFonts fonts;
    // Loads 399, so the first timed load is the 400th.
    for (int i = 1; i < kCollidingFonts; ++i)
        fonts.LoadNext();
    for (auto _ : state) {
        // Pausing and resuming with nothing between costs what it costs in LoadFirstFont, so that
        // overhead is the same on both sides.
        state.PauseTiming();
        state.ResumeTiming();
        fonts.LoadNext();
    }
}

void LoadFirstFont(benchmark::State& state) {
    CollidingFonts fonts;
    for (auto _ : state) {
        state.PauseTiming();
        // A new manager for each load; the serials go on, so the data still differs from load to
        // load.
        fonts.Restart();
        state.ResumeTiming();
        fonts.LoadNext();
    }
}

void RestartContext(benchmark::State& state) {
    for (auto _ : state) {
        // Destroy comes first, so each pass leaves a context in place for what runs next.
        CCA_Context::Destroy();
        CCA_Context::Create();
    }
}

void StartFontconfig(benchmark::State& state) {
    for (auto _ : state) {
        FcConfig* config = FcInitLoadConfigAndFonts();
        // A pattern without properties matches every font, so the list covers the whole
        // configuration.
        FcPattern* all = FcPatternCreate();
        FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
        FcFontSetDestroy(FcFontList(config, all, properties));
        FcObjectSetDestroy(properties);
        FcPatternDestroy(all);
        FcConfigDestroy(config);
    }
}

void LoadAgain(benchmark::State& state, const CA_WChar* family) {
    CCA_Font font;
    Require(font.LoadFont(family, nullptr, CA_FontCharset_Default, 400, 0), "loading by name");
    for (auto _ : state)
        font.LoadFont(family, nullptr, CA_FontCharset_Default, 400, 0);
}

void MatchWithFontconfig(benchmark::State& state, const CA_WChar* family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    const CCA_String name = CCA_StringConverter::unicode_to_utf8(family);
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(static_cast<const char*>(name)));
    // Both substitutions have to precede FcFontMatch. They run once, so the loop times just the
    // matching and the freeing of its result.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    for (auto _ : state) {
        FcResult result = FcResultNoMatch;
        FcPatternDestroy(FcFontMatch(config, pattern, &result));
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
}

}  // namespace

void RegisterCases() {
    using benchmark::State;
    // The lambdas may hold `sample` by reference, since it refers to an element of kSamples, which
    // lives as long as the program.
    for (const Sample& sample : kSamples) {
        Compare(
            std::string("font/cached_glyph/") + sample.name, 0.1,
            [&](State& state) { DrawCached(state, sample); },
            [&](State& state) { DrawWithFreeType(state, sample, 1); });
        Compare(
            std::string("font/uncached_glyph/") + sample.name, 1.3,
            [&](State& state) { DrawUncached(state, sample); },
            [&](State& state) { DrawWithFreeType(state, sample, kSizeCount); });
    }
    Compare("font/context", 2, RestartContext, StartFontconfig);
    Compare("font/load_colliding", 1.2, LoadAfterCollidingFonts, LoadFirstFont);

    const std::pair<const char*, const CA_WChar*> families[] = {{"installed", u"Liberation Sans"},
                                                                {"standard", u"Arial,BoldItalic"},
                                                                {"substituted", u"宋体"}};
    // Captured by copy here, as the array is local to this function.
    for (const auto& family : families) {
        Compare(
            std::string("font/load_again/") + family.first, 1.5,
            [=](State& state) { LoadAgain(state, family.second); },
            [=](State& state) { MatchWithFontconfig(state, family.second); });
    }
}

}  // namespace tessel::bench
