/*
 * Puts the font code under exhausted memory, failing reads and many threads at once. The rule for
 * failures is that a result may be missing but never wrong, so the tests compare whatever they get
 * with a picture and a path size taken beforehand. The sweeps repeat a body with the failure at
 * different points, and the body reports whether it got everything. The thread tests share faces,
 * then one reader, then nothing but the context's engine.
 */
#include <mutex>
#include <set>

#include "fake_system_fonts.h"
#include "font/face_cache.h"

namespace tessel::test {
namespace {

class FontRobustness : public LibraryTest {
protected:
    // Whether the font gives the path and the picture of a glyph; either must be right if given.
    bool DrawsRightly(CCA_Font& font) {
        const CCA_Path* path = font.GetGlyphPath(kGlyph, 0, 0);
        const _CA_GlyphData data = font.GetGlyphData(kGlyph);
        const Picture picture = Draw(font, kGlyph);
        // Path, data and picture can fail independently. Each is checked if it is there, and the
        // result is true when all three are.
        if (path) {
            EXPECT_EQ(path->GetPointCount(), pathSize);
        }
        // An empty picture stands for a glyph that could not be drawn; part of a glyph would match
        // neither.
        EXPECT_THAT(picture, testing::AnyOf(Picture{}, expected));
        return path && data.points && picture == expected;
    }

    // Uses a manager of its own, so that the face measured here is not found again by the test.
    static int PathSize() {
        CCA_FontMgr manager;
        CCA_Font font(&manager);
        Load(font, ReadFile(kSans));
        return font.GetGlyphPath(kGlyph, 0, 0)->GetPointCount();
    }

    // This is the glyph of "B" in the sans font, which the test of failed reads relies on.
    static constexpr unsigned int kGlyph = 37;
    Bytes sans = ReadFile(kSans);
    // The references are made with the fixture, before a test body lets anything fail. The picture
    // comes from the reference face rather than from the font under test.
    const Picture expected = ReferenceFace(kSans).Draw(kGlyph);
    const int pathSize = PathSize();
};

TEST_F(FontRobustness, LoadingAndDrawingSurviveExhaustedMemory) {
    const Bytes wrapped = WrappedInEot(sans, 0x00020001, true);
    unsigned char* block = nullptr;
    const std::function<int(CCA_Font&)> loads[] = {
        [&](CCA_Font& font) { return Load(font, sans); },
        [&](CCA_Font& font) {
            // The load takes over the block, so the pointer is cleared here. Otherwise the next
            // run would hand over memory that is no longer the test's.
            return font.LoadFromData(std::exchange(block, nullptr),
                                     static_cast<int>(wrapped.size()), 1);
        },
        [&](CCA_Font& font) {
            // The reader is gone when this returns, but the font is drawn afterwards, so the load
            // must not hold on to it.
            FakeReader reader(sans);
            return font.LoadFromStream(&reader, 0);
        },
    };
    for (const auto& load : loads) {
        SweepAllocationFailures(
            [&] {
                CCA_FontMgr manager;
                // Declared after the manager, the font is destroyed first, while the manager of
                // its face still exists.
                CCA_Font font(&manager);
                return load(font) && DrawsRightly(font);
            },
            [&] { block = block ? block : NewBlock(wrapped); });
    }
    CA_FreeMemory(block);
}

TEST_F(FontRobustness, MappingSurvivesExhaustedMemory) {
    std::optional<CCA_Font> named;
    const auto prepare = [&] {
        // The font has to go before the manager that keeps its face is replaced below.
        named.reset();
        Context().SetFontMapper(nullptr);
        Context().SetFontMgr(new CCA_FontMgr);
        FakeSystemFonts::Install({{"One", BitmapFont("One")}, {"Two", BitmapFont("Two")}});
        named.emplace();
    };
    const auto load = [&](const CA_WChar* family) {
        return named->LoadFont(family, nullptr, 1, 400, 0) ? &*named : nullptr;
    };
    const std::pair<std::function<ICA_Font*()>, testing::Matcher<CCA_String>> roads[] = {
        {[&] { return load(u"Two"); }, testing::Eq("Two")},
        // When a standard font fails, the mapper has its turn.
        {[&] { return load(u"Courier"); }, testing::AnyOf("Nimbus Mono PS", "One")},
        {[] { return Context().GetFontMapper()->Try(U'A'); }, testing::Eq("One")},
        {[] { return Context().GetFontMapper()->GetDefaultFont(); }, testing::Eq("One")},
        {[] { return Context().GetFontMapper()->GetBuiltinFont(); }, testing::Eq("DejaVu Sans")},
    };
    for (const auto& road : roads) {
        SweepAllocationFailures(
            [&] {
                ICA_Font* font = road.first();
                // The builtin font may come back without a face after a failed load, and that
                // counts as a failure too.
                if (!font || !font->GetFontFace())
                    return false;
                // The checks below allocate as well and must not fail on their own account.
                memory.StopFailing();
                EXPECT_THAT(font->GetFamilyName(), road.second);
                return true;
            },
            prepare);
    }
}

TEST_F(FontRobustness, StartUpSurvivesExhaustedMemory) {
    SweepAllocationFailures([&] {
        const std::unique_ptr<ICA_FontEngine> engine(ICA_FontEngine::CreateFreetypeEngine());
        // These names exercise the building of the name list: a style to append, a title that
        // splits at "&", and one with sizes to cut off.
        FakeSystemFonts::Install({{"One A", {}}, {"One", {}, "Bold"}},
                                 {{"A & B (TrueType)", "a"}, {"C 1,2 (x)", "c"}});
        return engine != nullptr;
    });
}

TEST_F(FontRobustness, AFailedReadGivesAFailureAndNeverAWrongGlyph) {
    ICA_FontEngine& engine = *Context().GetFontEngine();
    SweepReadFailures(sans, [&](FakeReader& reader) {
        void* face = engine.NewFaceFromStream(&reader, 0);
        // A refused face is a proper failure. Once a face is given, its character map must be
        // right.
        if (!face)
            return false;
        EXPECT_EQ(engine.GlyphIndexFromCharCode(face, U'B'), kGlyph);
        CCA_Point origin;
        const std::unique_ptr<CCA_Dib> mask(engine.GetGlyphBitmap(
            face, kGlyph, &kTwentyPixels, CA_GlyphBitmapType_Gray, 0, 0, origin));
        // The mask belongs to the test and is still read after the face is released.
        engine.ReleaseFace(face);
        EXPECT_THAT(PictureOf(mask.get(), origin), testing::AnyOf(Picture{}, expected));
        return mask != nullptr;
    });
}

using FontThreads = LibraryTest;

TEST_F(FontThreads, LoadAndDrawFromSharedFaces) {
    const PrivateFonts fonts({"liberation2/LiberationSans-*", "wqy/*.ttc"});
    // The restart lets the context see the private fonts.
    RestartContext();
    // The twins hold the same font with different tails, so the manager must tell them apart by
    // content and keep two faces.
    const Bytes twins[] = {WithTail(ReadFile(kSerif), false), WithTail(ReadFile(kSerif), true)};
    std::mutex mutex;
    std::set<const void*> shared;
    RunOnThreads([&](int index) {
        CCA_Font byData;
        EXPECT_TRUE(Load(byData, twins[index % 2]));
        CCA_Font standard;
        EXPECT_TRUE(standard.LoadFont(u"Times-Roman", nullptr, 1, 400, 0));
        CCA_Font installed;
        EXPECT_TRUE(installed.LoadFont(u"Liberation Sans", nullptr, 1, 400, 0));
        for (const auto& [font, path] : {std::pair(&byData, kSerif), std::pair(&standard, kCff),
                                         std::pair(&installed, kSans)}) {
            // Every thread opens its own reference, since a FreeType face must not be used by
            // several threads at once.
            const ReferenceFace face(path);
            EXPECT_EQ(font->GetPostscriptName(), FT_Get_Postscript_Name(face));
            EXPECT_NE(font->GetFullName(kEnglish), u"");
            for (unsigned int glyph = 40; glyph < 60; ++glyph) {
                EXPECT_EQ(Draw(*font, glyph), face.Draw(glyph));
                // Odd threads ask for slanted paths and even ones for upright paths from the same
                // face, so one thread's settings must not show in another's result.
                EXPECT_NE(CCA_Font(*font).GetGlyphPath(glyph, 700, index % 2), nullptr);
                EXPECT_GT(font->GetGlyphWidth(static_cast<int>(glyph)), 0);
            }
        }
        ICA_FontMapper& mapper = *Context().GetFontMapper();
        const std::set<const void*> mine = {byData.GetFontFace(),    standard.GetFontFace(),
                                            installed.GetFontFace(), mapper.GetBuiltinFont(),
                                            mapper.GetDefaultFont(), mapper.Try(U'中')};
        // The set is gathered before the lock is taken, so just the merging is serialised.
        const std::lock_guard lock(mutex);
        shared.insert(mine.begin(), mine.end());
    });
    // Two faces for the twins and one each for the standard, installed, builtin, default and
    // fallback font make seven. A font made twice by racing threads would raise the count.
    EXPECT_EQ(shared.size(), 7U);
}

TEST_F(FontThreads, ReadTheFacesOfACollectionThroughOneReader) {
    CCA_FontMgr& manager = *Context().GetFontMgr();
    // The first face brings the reader. The threads pass null and must get their faces, for either
    // index, through the reader kept under this key.
    ASSERT_NE(manager.NewFontFace("key", new FakeReader(ReadFile(kChinese)), 0), nullptr);
    RunOnThreads([&](int index) {
        const ReferenceFace reference(kChinese, index % 2);
        CCA_FaceCache* face = manager.NewFontFace("key", nullptr, index % 2);
        for (unsigned int i = 0; i < 50; ++i) {
            // The step of 8 keeps threads with indexes 0 to 7 on different glyphs: thread 3 asks
            // for 5003, 5011 and so on up to 5395. They still meet in the one reader.
            const unsigned int glyph = 5000 + 8 * i + static_cast<unsigned int>(index);
            CCA_Point origin;
            const CCA_Dib* mask =
                face->GetGlyphBitmap(glyph, kTwentyPixels, CA_GlyphBitmapType_Gray, 0, 0, origin);
            EXPECT_EQ(PictureOf(mask, origin), reference.Draw(glyph));
        }
    });
}

TEST_F(FontThreads, OpenAndCloseFacesInManagersOfTheirOwn) {
    const Bytes dots = BitmapFont("Dots");
    // Managers and faces are private to each thread here, so what is contended for is the engine
    // that opens and closes the faces.
    RunOnThreads([&](int) {
        for (int i = 0; i < 300; ++i) {
            CCA_FontMgr manager;
            CCA_Font font(&manager);
            EXPECT_TRUE(Load(font, dots));
        }
    });
}

}  // namespace
}  // namespace tessel::test
