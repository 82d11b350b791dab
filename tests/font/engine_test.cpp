/*
 * Compares the font engine with FreeType itself, run side by side on the same font files. Names,
 * metrics, bitmaps and outlines from a CCA_Font are matched against a ReferenceFace or against
 * known values, while altered fonts cover character maps, embedded bitmaps and false sizes.
 * Several tests draw or measure one glyph before asking for something else, because a FreeType
 * face holds one current glyph and its state must not show in the next answer. PointsOf and
 * ExpectedPointsOf bring paths and outlines into one form that can be compared exactly.
 */
#include <climits>
#include <cmath>

#include <sys/resource.h>

#include "font_fixture.h"

#include FT_OUTLINE_H

namespace tessel::test {
namespace {

using FontEngine = LibraryTest;
using Edges = std::array<long, 4>;

// Font boxes have y upwards, and the tests expect the lower edge in top and the upper edge in
// bottom.
Edges EdgesOf(const CCA_Rect& box) {
    return {box.left, box.top, box.right, box.bottom};
}

// Takes the engine's points as well as FreeType's and widens both to long, so that the lists
// compare directly: (3, 4) and (5, 6) become 3, 4, 5, 6.
std::vector<long> CoordinatesOf(const auto* points, int count) {
    std::vector<long> coordinates;
    for (int i = 0; i < count; ++i)
        coordinates.insert(coordinates.end(), {points[i].x, points[i].y});
    return coordinates;
}

TEST_F(FontEngine, GivesNamesAndStyle) {
    CCA_Font font;
    ASSERT_TRUE(Load(font, ReadFile(kSansBoldItalic)));
    EXPECT_EQ(font.GetPostscriptName(), "LiberationSans-BoldItalic");
    EXPECT_EQ(font.GetFamilyName(), "Liberation Sans");
    EXPECT_EQ(font.GetStyleName(), "Bold Italic");
    EXPECT_EQ(font.GetFullName(kEnglish), u"Liberation Sans Bold Italic");
    // This face has no name in the language 0x0804, which gives an empty string and no fallback to
    // English. The Chinese face below does have one.
    EXPECT_EQ(font.GetFullName(0x0804), u"");
    // The results are FreeType's style bits as they stand, 2 for bold and 1 for italic, so bold
    // must not be compared with 1.
    EXPECT_EQ(font.IsBold(), 2);
    EXPECT_EQ(font.IsItalic(), 1);
    EXPECT_EQ(font.GetEncoding(), CA_FontEncodingType_Unicode);
    // The Macintosh name has 27 single bytes, and is taken in pairs as it stands.
    EXPECT_EQ(font.GetFullName(0).GetLength(), 14);
    // The first pair, "Li", is the bytes 4C 69 and is read low byte first, which gives 0x694C. The
    // odd 27th byte still takes up a unit, hence 14.
    EXPECT_EQ(font.GetFullName(0)[0], 'i' << 8 | 'L');

    ASSERT_TRUE(Load(font, ReadFile(kChinese)));
    EXPECT_EQ(font.GetFullName(0x0804), u"文泉驿微米黑");
    EXPECT_EQ(font.IsBold(), 0);
    EXPECT_EQ(font.IsItalic(), 0);
}

TEST_F(FontEngine, GivesFreeTypesMetricsInThousandthsOfAnEm) {
    for (const char* path : {kSans, kCff, kChinese}) {
        SCOPED_TRACE(path);
        const ReferenceFace face(path);
        // Integer division cuts towards zero: at 2048 units to the em, 1409 gives 687 and -431
        // gives -210. The engine has to round the same way.
        const auto scaled = [&](long units) { return units * 1000 / face->units_per_EM; };
        CCA_Font font;
        ASSERT_TRUE(Load(font, ReadFile(path)));
        EXPECT_EQ(font.GetAscent(), scaled(face->ascender));
        EXPECT_EQ(font.GetDescent(), scaled(face->descender));
        EXPECT_EQ(EdgesOf(font.GetBBox()),
                  (Edges{scaled(face->bbox.xMin), scaled(face->bbox.yMin), scaled(face->bbox.xMax),
                         scaled(face->bbox.yMax)}));
        // A character that a face lacks has index 0 on both sides, and the metrics of glyph 0 are
        // compared instead.
        for (const char32_t code : {U'A', U'j', U' ', U'é', U'中'}) {
            const unsigned int index = FT_Get_Char_Index(face, code);
            ASSERT_EQ(font.GlyphIndexFromCharCode(code), index);
            FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE);
            const FT_Glyph_Metrics& metrics = face->glyph->metrics;
            const long left = scaled(metrics.horiBearingX);
            const long upper = scaled(metrics.horiBearingY);
            const int glyph = static_cast<int>(index);
            EXPECT_EQ(font.GetGlyphWidth(glyph), scaled(metrics.horiAdvance));
            EXPECT_EQ(font.GetGlyphHeight(glyph), scaled(metrics.vertAdvance));
            // Each measure is scaled before it is added or subtracted. At 2048 units to the em, a
            // left of 2 and a width of 2 scale to 0 each and put the right edge at 0, whereas
            // scaling their sum of 4 would give 1.
            EXPECT_EQ(
                EdgesOf(font.GetGlyphBBox(glyph)),
                (Edges{left, upper - scaled(metrics.height), left + scaled(metrics.width), upper}));
        }
    }
}

TEST_F(FontEngine, LeavesTheMetricsOfAFaceWithoutAnEmUnscaled) {
    CCA_Font font;
    ASSERT_TRUE(Load(font, BitmapFont("Dots")));
    // A bitmap face has 0 units to the em, so scaling would divide by zero. The advance stays in
    // FreeType's 64ths of a pixel: 17 pixels are 1088.
    EXPECT_EQ(font.GetGlyphWidth(1), 17 * 64);
    EXPECT_EQ(font.GetGlyphData(1).pointCount, 0);
    EXPECT_EQ(font.GetFullName(kEnglish), u"");
}

TEST_F(FontEngine, GivesEmptyResultsForAMissingGlyph) {
    CCA_Font font;
    ASSERT_TRUE(Load(font, ReadFile(kSans)));
    for (const int glyph : {60000, -1}) {
        // Loading a real glyph first in each round makes sure that its measures are not handed out
        // again for the missing one.
        EXPECT_GT(font.GetGlyphWidth(36), 0);
        EXPECT_EQ(font.GetGlyphWidth(glyph), 0);
        EXPECT_EQ(EdgesOf(font.GetGlyphBBox(glyph)), Edges{});
        EXPECT_EQ(font.GetGlyphData(glyph).points, nullptr);
        EXPECT_EQ(font.GetGlyphPath(static_cast<unsigned int>(glyph), 0, 0), nullptr);
        EXPECT_EQ(Draw(font, static_cast<unsigned int>(glyph)), Picture{});
    }
}

TEST_F(FontEngine, FindsCharactersThroughTheFacesOwnEncoding) {
    // Each row pairs a character with the code under which a face of that encoding files it.
    // Symbol fonts add 0xF000, so 0x41 becomes 0xF041. The PRC rows cover codes of one, two and
    // four bytes, and the last row needs more than 16 bits.
    const struct {
        int encodingId;
        CA_FontEncodingType type;
        char32_t character;
        unsigned int codeInFont;
    } cases[] = {
        {0, CA_FontEncodingType_MsSymbol, U'A', 0xF041},
        {2, CA_FontEncodingType_ShiftJis, U'あ', 0x82A0},
        {3, CA_FontEncodingType_Prc, U'啊', 0xB0A1},
        {3, CA_FontEncodingType_Prc, U'A', 0x41},
        {3, CA_FontEncodingType_Prc, U'\u0080', 0x81308130},
        {4, CA_FontEncodingType_Big5, U'一', 0xA440},
        {5, CA_FontEncodingType_Wansung, U'가', 0xB0A1},
        {6, CA_FontEncodingType_Johab, U'가', 0x8861},
        {10, CA_FontEncodingType_Unicode, U'\U00020000', 0x20000},
    };
    const Bytes sans = ReadFile(kSans);
    for (const auto& [encodingId, type, character, codeInFont] : cases) {
        SCOPED_TRACE(codeInFont);
        CCA_Font font;
        // The altered map leads the code to glyph 7, so getting 7 back shows that the character
        // was converted to that code first. The Thai letter has no entry and gives 0.
        ASSERT_TRUE(Load(font, WithCharacterMap(sans, encodingId, codeInFont, 7)));
        EXPECT_EQ(font.GetEncoding(), type);
        EXPECT_EQ(font.GlyphIndexFromCharCode(character), 7U);
        EXPECT_EQ(font.GlyphIndexFromCharCode(U'ก'), 0U);
    }
}

TEST_F(FontEngine, RendersExactlyWhatFreeTypeDoes) {
    // The first two numbers are what the engine is asked for, the last two what FreeType must be
    // told to match it. Weight 400 needs no change, 700 thickens by 100 and 300 thins by 33. The
    // face that is already bold and italic gets neither effect, even at weight 900.
    const struct {
        const char* path;
        char32_t code;
        int weight;
        int italic;
        int strength;
        bool slanted;
    } cases[] = {
        {kSans, U'g', 0, 0, 0, false},        {kSans, U'g', 400, 1, 0, true},
        {kSans, U'g', 700, 0, 100, false},    {kSans, U'g', 300, 0, -33, false},
        {kCff, U'R', 900, 1, 168, true},      {kSansBoldItalic, U'g', 900, 1, 0, false},
        {kChinese, U'中', 700, 1, 100, true},
    };
    const CCA_Matrix matrices[] = {
        kTwentyPixels, {64, 0, 0, 64, 0, 0}, {30.3F, 11, -7.7F, 25, 9, 9}};
    for (const auto& [path, code, weight, italic, strength, slanted] : cases) {
        const ReferenceFace face(path);
        CCA_Font font;
        ASSERT_TRUE(Load(font, ReadFile(path)));
        const unsigned int glyph = font.GlyphIndexFromCharCode(code);
        for (const CCA_Matrix& matrix : matrices) {
            for (const auto type : {CA_GlyphBitmapType_Mono, CA_GlyphBitmapType_Gray}) {
                const Picture picture = Draw(font, glyph, matrix, type, weight, italic);
                // Two empty pictures would be equal as well, so this makes sure that something was
                // drawn.
                EXPECT_GT(picture.width, 4);
                EXPECT_EQ(picture, face.Draw(glyph, matrix, type, strength, slanted))
                    << path << " at weight " << weight << ", size " << matrix.a << ", type "
                    << type;
            }
        }
    }
}

TEST_F(FontEngine, ConvertsAnEmbeddedBitmapToTheKindAskedFor) {
    // The rows are hexadecimal and 16 pixels wide. Samples are stretched to the full range of 255:
    // at two bits E4 is 3, 2, 1, 0 and becomes 255, 170, 85, 0, and at four bits 8 becomes 136.
    // Eight bits stay as they are.
    const struct {
        int depth;
        const char* row;
        Bytes gray;
    } cases[] = {
        {1, "C001", {255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {2, "E4000003", {255, 170, 85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {4, "F87000000000000F", {255, 136, 119, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
        {8,
         "FF807F000000000000000000000000F0",
         {255, 128, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 240}},
    };
    for (const auto& [depth, row, gray] : cases) {
        SCOPED_TRACE(depth);
        CCA_Font font;
        ASSERT_TRUE(Load(font, BitmapFont("Dots", depth, row)));
        EXPECT_EQ(Draw(font, 1), (Picture{2, 4, 16, {gray}}));
        // Pixels from half brightness up are set: 170, 136 and 128 count, while 85, 119 and 127 do
        // not. So every depth yields the same bits, the first two and the last.
        EXPECT_EQ(Draw(font, 1, kTwentyPixels, CA_GlyphBitmapType_Mono),
                  (Picture{2, 4, 16, {{0xC0, 0x01}}}));
    }
}

TEST_F(FontEngine, RefusesAHugeMaskOnlyWhenTheGlyphDwarfsItsEm) {
    CCA_Font font;
    ASSERT_TRUE(Load(font, ReadFile(kSans)));
    const unsigned int glyph = font.GlyphIndexFromCharCode(U'H');
    EXPECT_GT(Draw(font, glyph, {4000, 0, 0, 4000, 0, 0}).width, 2048);

    // Only the stated em shrinks, not the outlines. In a face of 2048 units, stating 16 makes each
    // glyph 128 times as large for its size, so size 100 draws like 12800 and is refused, while
    // size 2 draws like 256 and passes.
    ASSERT_TRUE(Load(font, WithUnitsPerEm(ReadFile(kSans), 16)));
    EXPECT_GT(Draw(font, glyph, {2, 0, 0, 2, 0, 0}).width, 100);
    EXPECT_EQ(Draw(font, glyph, {100, 0, 0, 100, 0, 0}).width, 0);
}

TEST_F(FontEngine, SurvivesAbsurdMatricesAndWeights) {
    CCA_Font font;
    ASSERT_TRUE(Load(font, ReadFile(kSans)));
    // None of these can be turned into a usable fixed-point scale, and the answer is an empty
    // picture.
    for (const float size : {0.0F, 1e30F, -INFINITY, NAN})
        EXPECT_EQ(Draw(font, 36, {size, size, -size, size, 0, 0}).width, 0);
    // An extreme weight costs the bitmap but not the path, which is still returned.
    for (const int weight : {INT_MIN, INT_MAX}) {
        EXPECT_EQ(Draw(font, 36, kTwentyPixels, CA_GlyphBitmapType_Gray, weight).width, 0);
        EXPECT_NE(font.GetGlyphPath(36, weight, 0), nullptr);
    }
    CCA_Point origin;
    EXPECT_EQ(font.GetGlyphBitmap(36, nullptr, CA_GlyphBitmapType_Gray, 0, 0, origin), nullptr);
}

TEST_F(FontEngine, GivesTheRawOutlineWhateverWasDrawnBefore) {
    const ReferenceFace face(kSans);
    const int glyph = static_cast<int>(FT_Get_Char_Index(face, U'B'));
    FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE);
    const FT_Outline& outline = face->glyph->outline;

    CCA_Font font;
    ASSERT_TRUE(Load(font, ReadFile(kSans)));
    // Drawing leaves a scaled and turned outline in the face, so GetGlyphData has to load the
    // glyph again in font units.
    Draw(font, static_cast<unsigned int>(glyph), {10, 5, 5, 10, 0, 0});
    const _CA_GlyphData data = font.GetGlyphData(glyph);
    EXPECT_EQ(CoordinatesOf(data.points, data.pointCount),
              CoordinatesOf(outline.points, outline.n_points));
    EXPECT_TRUE(std::equal(data.tags, data.tags + data.pointCount, outline.tags));
    // With both ends given, std::equal also fails when the numbers of contours differ.
    EXPECT_TRUE(std::equal(data.contourEnds, data.contourEnds + data.contourCount, outline.contours,
                           outline.contours + outline.n_contours));
    EXPECT_EQ(data.flags, outline.flags);
}

// x, y and flags of each point.
using Points = std::vector<std::tuple<float, float, int>>;

Points PointsOf(const CCA_Path& path) {
    Points points;
    for (int i = 0; i < path.GetPointCount(); ++i)
        points.emplace_back(path.GetPoint(i).x, path.GetPoint(i).y, path.GetPoint(i).flags);
    return points;
}

// Walks the outline with FreeType's own decomposition and writes down the points that the engine's
// path should have. Dividing by 4096 and turning y over makes (2048, 1024) into (0.5, -0.25).
Points ExpectedPointsOf(FT_Outline outline) {
    static constexpr auto add = [](void* points, const FT_Vector* to, int flags) {
        static_cast<Points*>(points)->emplace_back(static_cast<float>(to->x) / 4096,
                                                   static_cast<float>(-to->y) / 4096, flags);
        // FT_Outline_Decompose stops at the first step that returns anything but 0.
        return 0;
    };
    // FreeType does not report the end of a contour, so the last point is marked when the next
    // contour begins and once more after the walk. Before the first contour the list is empty and
    // nothing is marked.
    static constexpr auto close = [](void* user) {
        if (auto& points = *static_cast<Points*>(user); !points.empty())
            std::get<2>(points.back()) |= 2;
        return 0;
    };
    const FT_Outline_Funcs steps = {
        [](const FT_Vector* to, void* user) { return close(user), add(user, to, 0x100); },
        [](const FT_Vector* to, void* user) { return add(user, to, 0x200); },
        [](const FT_Vector* control, const FT_Vector* to, void* user) {
            // A curve with one control point is raised to a cubic. The control point goes in
            // twice, then each copy moves a third of the way to its nearer end: with ends 0 and 6
            // and control 3, the copies become 2 and 4.
            add(user, control, 0x800), add(user, control, 0), add(user, to, 0);
            // Counted from the back, 0 is the end point, 1 and 2 are the copies, and 3 is the
            // point before the curve, which exists because every contour starts with a move.
            const auto end = static_cast<Points*>(user)->rbegin();
            for (const auto& [inner, outer] : {std::pair(2, 3), std::pair(1, 0)}) {
                auto& [x, y, flags] = end[inner];
                // The points are compared for exact equality, so the factor matters: dividing by 3
                // could differ in the last bit.
                x = (2 * x + std::get<0>(end[outer])) * 0.33333334F;
                y = (2 * y + std::get<1>(end[outer])) * 0.33333334F;
            }
            return 0;
        },
        [](const FT_Vector* first, const FT_Vector* second, const FT_Vector* to, void* user) {
            return add(user, first, 0x800), add(user, second, 0), add(user, to, 0);
        },
        0,
        0};
    Points points;
    FT_Outline_Decompose(&outline, &steps, &points);
    close(&points);
    return points;
}

TEST_F(FontEngine, MakesClosedCubicPathsInEmsWithYDownwards) {
    for (const char* path : {kSans, kCff}) {
        const ReferenceFace face(path);
        CCA_Font font;
        ASSERT_TRUE(Load(font, ReadFile(path)));
        const unsigned int glyph = font.GlyphIndexFromCharCode(U'B');
        // The path must not depend on the size and hinting of an earlier drawing.
        Draw(font, glyph);
        for (const auto& [weight, strength] : {std::pair(0, 0), std::pair(700, 100)}) {
            // Emboldening changes the loaded outline in place, so each round starts from a fresh
            // one.
            FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING);
            FT_Outline_EmboldenXY(&face->glyph->outline, strength, strength / 2);
            EXPECT_EQ(PointsOf(*font.GetGlyphPath(glyph, weight, 0)),
                      ExpectedPointsOf(face->glyph->outline));
        }
        // A slant pushes the upper part of the letter to the right, and with it the right edge.
        EXPECT_GT(font.GetGlyphPath(glyph, 0, 1)->GetBoundingBox().right,
                  font.GetGlyphPath(glyph, 0, 0)->GetBoundingBox().right);
        // A blank glyph gives a path without points, unlike a missing glyph, which gives null.
        EXPECT_TRUE(font.GetGlyphPath(font.GlyphIndexFromCharCode(U' '), 0, 0)->IsEmpty());
    }
}

TEST_F(FontEngine, OpensTheFaceAskedForFromDataAndFromAStream) {
    ICA_FontEngine& engine = *Context().GetFontEngine();
    FakeReader reader(ReadFile(kChinese));
    const auto familyOf = [&](void* face) {
        // The name is fetched before the face is released.
        const CCA_String family = face ? engine.GetFamilyName(face) : "";
        engine.ReleaseFace(face);
        return family;
    };
    const int size = static_cast<int>(reader.bytes.size());
    EXPECT_EQ(familyOf(engine.NewFaceFromData(reader.bytes.data(), size, 0)),
              "WenQuanYi Micro Hei");
    EXPECT_EQ(familyOf(engine.NewFaceFromStream(&reader, 1)), "WenQuanYi Micro Hei Mono");
    // The collection has the faces 0 and 1, so 2 is past the end. FreeType takes a negative index
    // as a question about the file and not as a face, so -1 has to be refused too.
    for (const int index : {2, -1}) {
        EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(engine.NewFaceFromStream(&reader, index), nullptr); }),
                  " There is some error when New Face ");
    }
}

// Where FreeType reads such a stream itself, it leaks, as the address sanitizer shows.
TEST_F(FontEngine, OpensAWebFontWithPostScriptOutlinesFromAStream) {
    const TempDir folder;
    folder.Run(
        "cp /usr/share/fonts/opentype/urw-base35/D050000L.otf f.otf && woff2_compress f.otf");
    CCA_Font font;
    ASSERT_TRUE(font.LoadFromStream(new FakeReader(ReadFile(folder / "f.woff2")), 1));
    EXPECT_EQ(font.GetPostscriptName(), "D050000L");
}

TEST_F(FontEngine, SpendsNoMemoryOnASizeThatAFontOnlyClaims) {
    const auto peakMegabytes = [] {
        // Linux gives the highest resident size so far in kilobytes. It never falls, so even
        // memory that was freed again shows up in the difference.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss / 1024;
    };
    const long before = peakMegabytes();
    CCA_Font font;
    // The first font claims 1 GiB and fails to load. The second loads, but its glyph 0 draws
    // nothing.
    EXPECT_FALSE(Load(font, WebFontClaiming(1 << 30)));
    ASSERT_TRUE(Load(font, WithHugeGlyphImage(ReadFile(kSans))));
    EXPECT_EQ(Draw(font, 0), Picture{});
    EXPECT_LT(peakMegabytes() - before, 100);
}

}  // namespace
}  // namespace tessel::test
