// Stretching, affine transformation, and the masks that are stretched to fit.

#include <algorithm>

#include <tessel/dib.h>

#include "pictures.h"

namespace tessel::test {
namespace {

using testing::Each;
using testing::ElementsAre;

class Resample : public LibraryTest {};

// Combines each byte of the pixel (x, y) with those of its right, lower and lower right neighbours.
std::uint32_t Interpolated(const CCA_Dib& dib, const CCA_Rect& area, int x, int y,
                           const std::function<int(int a, int b, int c, int d)>& combine) {
    // The neighbours stop at the edge of the area, not of the bitmap: with a right edge of 58,
    // column 57 is its own neighbour even if the bitmap goes on.
    const int right = std::min(x + 1, area.right - 1);
    const int lower = std::min(y + 1, area.bottom - 1);
    const std::uint32_t value = FromBytes([&](int i) {
        return combine(ByteOf(ValueAt(dib, x, y), i), ByteOf(ValueAt(dib, right, y), i),
                       ByteOf(ValueAt(dib, x, lower), i), ByteOf(ValueAt(dib, right, lower), i));
    });
    // For kBgrx, Stored replaces the interpolated fourth byte with 255. Values of 8 bits pass
    // through unchanged.
    return dib.GetBPP() == 1 ? value != 0 : Stored(value, dib.GetFormat());
}

std::uint32_t PlainStretched(const CCA_Dib& dib, const CCA_Rect& area, CCA_Size size, int i,
                             int j) {
    const std::int64_t w = size.width;
    const std::int64_t h = size.height;
    // The position i * area.Width() / w splits into a whole source pixel and the remainder fx, in
    // units of 1/w. Stretching 2 pixels to 4, column 1 is at pixel 0 with the remainder 2, halfway
    // to its neighbour.
    const std::int64_t fx = i * area.Width() % w;
    const std::int64_t fy = j * area.Height() % h;
    return Interpolated(dib, area, area.left + i * area.Width() / size.width,
                        area.top + j * area.Height() / size.height,
                        [&](int a, int b, int c, int d) {
                            // Both fractions are brought to the common denominator w * h, so the
                            // sum is exact. It needs 64 bits for the larger targets.
                            const std::int64_t sum =
                                (b - a) * fx * h + (c - a) * fy * w + (d - b - c + a) * fx * fy;
                            // Adding half the divisor rounds positive sums to the nearest. The
                            // division cuts towards zero, so negative sums lean towards a: from
                            // 255 to 0 at a quarter, with w = 4 and h = 1, (-255 + 2) / 4 is -63
                            // and gives 192, where the exact value is 191.25.
                            return a + static_cast<int>((sum + w * h / 2) / (w * h));
                        });
}

std::uint32_t PlainTransformed(const CCA_Dib& dib, const CCA_Rect& area, const CCA_Matrix& matrix,
                               double x, double y) {
    // Maps the position in the image back into the source, overwriting the two parameters.
    matrix.GetInverse().TransformPoint(x, y);
    // The cast cuts towards zero, so a position between -1 and 0 still counts as pixel 0, with a
    // negative fraction.
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // Indices are not blended here. The nearest pixel within the bitmap is taken even where the
    // position lies outside the area, so this format has no background.
    if (dib.GetFormat() == kPalette8)
        return ValueAt(dib, std::clamp(x0, 0, dib.GetWidth() - 1),
                       std::clamp(y0, 0, dib.GetHeight() - 1));
    // Outside the area a mask is 0 and kPalette1 has the index 1. The colour formats get white,
    // which is transparent in kBgra and has a fourth byte of 255 in kBgrx.
    if (!Covers(area, x0, y0))
        return dib.IsMask() ? 0 : dib.GetBPP() == 1 ? 1 : Stored(0x00FFFFFF, dib.GetFormat());
    return Interpolated(dib, area, x0, y0, [fx = x - x0, fy = y - y0](int a, int b, int c, int d) {
        const double value = a + (b - a) * fx + (c - a) * fy + (d - b - c + a) * fx * fy;
        // Negative fractions extrapolate beyond the two pixels: between 0 and 255 at -0.5 the
        // value is -127.5, which has to be clamped.
        return std::clamp(static_cast<int>(value + 0.5), 0, 255);
    });
}

void SetGrayRamp(CCA_Dib& dib, bool rising) {
    for (int index = 0; index < 256; ++index)
        dib.SetPaletteEntry(index, MakeGray(rising ? index : 255 - index));
}

// Areas of a 61 by 13 bitmap, and the sizes that they are stretched to.
const std::pair<CCA_Rect, CCA_Size> kStretches[] = {
    {{0, 0, 61, 13}, {61, 13}}, {{0, 0, 61, 13}, {531, 17}}, {{3, 2, 58, 11}, {14, 4}},
    {{9, 1, 16, 8}, {49, 14}},  {{60, 12, 61, 13}, {3, 2}},  {{0, 0, 61, 13}, {1, 1}},
};

TEST_F(Resample, StretchingFollowsTheFormulaInEveryFormat) {
    for (const CA_DibFormat format : kFormats) {
        const DibPtr source = Noise(61, 13, format);
        // Noise gives kPalette8 random colours, with which indices would not be interpolated. A
        // gray ramp makes the formula hold for this format too, and a falling one shows that the
        // direction does not matter.
        if (format == kPalette8)
            SetGrayRamp(*source, false);
        for (const auto& entry : kStretches) {
            const CCA_Size size = entry.second;
            const DibPtr result(source->StretchTo(size.width, size.height, &entry.first));
            ASSERT_TRUE(Shows(result.get(), size, format, [&](int x, int y) {
                return PlainStretched(*source, entry.first, size, x, y);
            }));
            EXPECT_EQ(HeldPalette(*result), HeldPalette(*source));
        }
    }
}

// Sums of up to 32 bits, and of more. Values below the top left one round towards it, unless the
// quotient is whole, as at column 24 of the falling row (255 - 8160 * 2058 / (8160 * 2058)). The
// widest row whose sums across fit 32 bits, and one a column wider, are made in three rows, one for
// each fraction between the source's two; wherever a column is far from the source's (where the
// sums across are greatest), only every 1000th is checked. The widest target whose weights across
// fit signed 16-bit lanes and the tallest whose heights fit unsigned ones, and one more of each, go
// through the sums that SSE2 makes in 16-bit lanes and past them.
TEST_F(Resample, StretchingStaysExactForTheLargestDividends) {
    const DibPtr picture = Picture(3, kMask8, {0, 255, 7, 255, 3, 250});
    const DibPtr falling = Picture(2, kMask8, {255, 0});
    // 255 * 16843009 is exactly 2^32 - 1, so one more column exceeds 32 bits.
    constexpr int kWidest = 0xFFFFFFFF / 255;
    // With half the divisor added, the largest dividend is 4278210296 for 4093 by 4091 and
    // 4290683040 for 8160 by 2058, both just below 2^32 = 4294967296. For 4999 by 4001 it is
    // beyond 5.1e9.
    const struct {
        const CCA_Dib& source;
        CCA_Size size;
        int rowStep;
    } cases[] = {
        {*picture, {4093, 4091}, 250},   {*picture, {4999, 4001}, 250},
        {*falling, {8160, 2058}, 250},   {*picture, {kWidest, 3}, 1},
        {*picture, {kWidest + 1, 3}, 1}, {*picture, {0x7FFF, 5}, 1},
        {*picture, {0x8000, 5}, 1},      {*picture, {20, 0xFFFF}, 1},
        {*picture, {20, 0x10000}, 1},
    };
    for (const auto& [source, size, rowStep] : cases) {
        const CCA_Rect whole(0, 0, source.GetWidth(), source.GetHeight());
        const DibPtr result(source.StretchTo(size.width, size.height));
        ASSERT_NE(result, nullptr);
        for (int y = 0; y < size.height; y += rowStep) {
            for (int x = 0; x < size.width; ++x) {
                const std::int64_t fx = std::int64_t{x} * whole.Width() % size.width;
                // Skips columns whose fraction is more than 4096 steps from both source columns.
                // In targets up to 8193 wide no column is that far, so the rows of the first three
                // cases are checked in full.
                if (x % 1000 != 0 && fx > 4096 && fx < size.width - 4096)
                    continue;
                ASSERT_EQ(ValueAt(*result, x, y), PlainStretched(source, whole, size, x, y))
                    << x << ", " << y << " of " << size.width << " by " << size.height;
            }
        }
    }
}

TEST_F(Resample, IndicesAreInterpolatedOnlyAlongAGrayRamp) {
    // No palette is set, so the first check runs on the implicit one. In the upper row column 1
    // lies halfway between 0 and 255 and gives 128, and column 3 has no right neighbour and
    // repeats 255.
    const DibPtr source = Picture(2, kPalette8, {0, 255, 10, 20});
    const auto stretched = [&] { return ValuesOf(*DibPtr(source->StretchTo(4, 2))); };
    const Values smooth = {0, 128, 255, 255, 10, 15, 20, 20};
    EXPECT_EQ(stretched(), smooth);
    SetGrayRamp(*source, true);
    EXPECT_EQ(stretched(), smooth);
    // One wrong entry ends the interpolation, although index 128 does not occur in the source. The
    // second stranger has the right gray but an alpha of 0.
    for (const Colour stranger : {0xFFFF0000, 0x00808080U}) {
        source->SetPaletteEntry(128, stranger);
        EXPECT_THAT(stretched(), ElementsAre(0, 0, 255, 255, 10, 10, 20, 20));
    }
}

TEST_F(Resample, AnyOtherPaletteTakesThePixelInWhichEachPositionFalls) {
    const DibPtr source = Noise(61, 13, kPalette8);
    for (const auto& [area, size] : kStretches) {
        const DibPtr result(source->StretchTo(size.width, size.height, &area));
        ASSERT_TRUE(
            Shows(result.get(), size, kPalette8, [&, box = area, size = size](int x, int y) {
                // The division rounds down: when columns 3 to 57 are stretched to 14, column 1
                // reads 3 + 55 / 14 = 6.
                return ValueAt(*source, box.left + x * box.Width() / size.width,
                               box.top + y * box.Height() / size.height);
            }));
        EXPECT_EQ(HeldPalette(*result), HeldPalette(*source));
    }
}

TEST_F(Resample, StretchingToNoSizeOrAHugeOneGivesNull) {
    const DibPtr source = Noise(2, 2, kBgra);
    for (const CCA_Size size : {CCA_Size(0, 5), {5, -1}, {INT_MAX, INT_MAX}})
        EXPECT_EQ(source->StretchTo(size.width, size.height), nullptr);
}

TEST_F(Resample, TransformingFollowsTheFormulaInEveryFormat) {
    // The image is the box around the mapped area, with its edges rounded to the nearest whole
    // number. In the second case x runs from -3 to 19.8 and y from -2.5 to 18.1, which gives (-3,
    // -3, 20, 18).
    const struct {
        CCA_Matrix matrix;
        CCA_Rect area;
        CCA_Rect image;
    } cases[] = {
        {{0, 1, -1, 0, 0, 0}, {0, 0, 21, 10}, {-10, 0, 0, 21}},
        {{0.8F, 0.6F, -0.6F, 0.8F, 3, -2.5F}, {0, 0, 21, 10}, {-3, -3, 20, 18}},
        {{-2.5F, 0.25F, 0.5F, 3, 0, 0}, {3, 2, 19, 9}, {-47, 7, -3, 32}},
        {{1, 0, 0, 1, 0.25F, 0}, {0, 0, 21, 10}, {0, 0, 21, 10}},
    };
    for (const CA_DibFormat format : kFormats) {
        const DibPtr source = Noise(21, 10, format);
        for (const auto& test : cases) {
            CCA_Point origin;
            const DibPtr result(source->TransformTo(&test.matrix, origin, &test.area));
            EXPECT_THAT(origin, testing::FieldsAre(test.image.left, test.image.top));
            const CCA_Size size(test.image.Width(), test.image.Height());
            ASSERT_TRUE(Shows(result.get(), size, format, [&](int x, int y) {
                // The image's first pixel lies at the origin that the call returned, so adding it
                // gives the position that the matrix maps to.
                return PlainTransformed(*source, test.area, test.matrix, origin.x + x,
                                        origin.y + y);
            }));
            EXPECT_EQ(HeldPalette(*result), HeldPalette(*source));
        }
    }
}

TEST_F(Resample, TranslatingTheWholeBitmapOnlyMovesTheOrigin) {
    const DibPtr source = Noise(9, 5, kBgra);
    const CCA_Matrix matrix(1, 0, 0, 1, 10.4F, -3.6F);
    CCA_Point origin;
    // No area is passed, and the pixels come back unblended while the shift is rounded. The shift
    // by 0.25 in the test above does name an area, the whole bitmap, and its pixels are
    // interpolated.
    EXPECT_TRUE(Same(DibPtr(source->TransformTo(&matrix, origin)).get(), *source));
    EXPECT_THAT(origin, testing::FieldsAre(10, -4));
}

TEST_F(Resample, FreeBitsStayClearWhenTheirEntryIsZero) {
    const DibPtr source = MakeDib(8, 8, kPalette1);
    // Bits outside the source normally become 1, as in PlainTransformed. With entry 1 at zero they
    // are expected to be 0, so the corners around the turned square do not stand out.
    source->SetPaletteEntry(1, 0);
    const CCA_Matrix matrix(1, 1, -1, 1, 0, 0);
    CCA_Point origin;
    EXPECT_THAT(ValuesOf(*DibPtr(source->TransformTo(&matrix, origin))), Each(0));
}

TEST_F(Resample, AMatrixWithoutAUsableImageGivesNull) {
    const DibPtr source = Noise(4, 4, kBgra);
    CCA_Point origin(7, 7);
    EXPECT_EQ(source->TransformTo(nullptr, origin), nullptr);
    EXPECT_THAT(origin, testing::FieldsAre(7, 7));
    // In order: no inverse; four columns that shrink to 0.04 and round to none; a span from -4e9
    // to 4e9, beyond int; infinite scales; a shift that is not a number; and one too large for
    // int.
    const CCA_Matrix matrices[] = {{1, 1, 1, 1, 0, 0},        {0.01F, 0, 0, 1, 0, 0},
                                   {2e9F, 0, 0, 1, -4e9F, 0}, {kInfinity, 0, 0, kInfinity, 0, 0},
                                   {1, 0, 0, 1, kNaN, 0},     {1, 0, 0, 1, 3e38F, 0}};
    for (const CCA_Matrix& matrix : matrices)
        EXPECT_EQ(source->TransformTo(&matrix, origin), nullptr);

    // The box of this image is cut to the coordinates, and then fits, yet holds no picture.
    const DibPtr bits = Noise(4, 2, kMask1);
    const CCA_Matrix sheared(1, 0, kInfinity, 1, 0, 0);
    // Comes after the source bitmap is made, which needs memory itself.
    memory.FailFrom();
    EXPECT_EQ(bits->TransformTo(&sheared, origin), nullptr);
    EXPECT_FALSE(memory.StopFailing());
}

// What MultiplyAlpha makes of `dib` with a mask that is like `coverage`.
PixelFunction PlainMasked(const CCA_Dib& dib, const CCA_Dib& coverage, CCA_Size size) {
    // Holds both bitmaps by reference, so the function must not outlive them. The size is copied.
    return [&dib, &coverage, size](int x, int y) {
        const CCA_Rect whole(0, 0, coverage.GetWidth(), coverage.GetHeight());
        const std::uint32_t value = PlainStretched(coverage, whole, size, x, y);
        const Colour colour = ColourAt(dib, x, y);
        // A bit counts as 0 or 255. Colours without alpha read as opaque, so their new alpha is
        // the mask's value itself; otherwise the product is divided by 255 and rounded down.
        return WithAlpha(colour,
                         AlphaOf(colour) * (coverage.GetBPP() == 1 ? value * 255 : value) / 255);
    };
}

TEST_F(Resample, AMaskOfAnyFormatAndSizeMultipliesTheAlpha) {
    constexpr CCA_Size kSize(37, 5);
    for (const CA_DibFormat maskFormat : kFormats) {
        SCOPED_TRACE(maskFormat);
        // The first mask has the bitmap's size, and the second has to be stretched to it.
        for (const DibPtr& mask : {Noise(37, 5, maskFormat), Noise(10, 9, maskFormat)}) {
            // Goes by the order of the enumerators: formats up to kPalette8 keep their own, and
            // the higher ones are reduced to kPalette8, whose stored values serve as coverage.
            const DibPtr coverage(mask->CloneConvert(std::min(maskFormat, kPalette8)));
            for (const CA_DibFormat format : kFormats) {
                const DibPtr dib = Noise(kSize.width, kSize.height, format);
                const DibPtr before(dib->Clone());
                // A null mask must change nothing; otherwise the comparison with `before` would
                // fail after the next call.
                dib->MultiplyAlpha(nullptr);
                dib->MultiplyAlpha(mask.get());
                // Masks stay as they were, and the other formats end up as kBgra.
                EXPECT_TRUE(before->IsMask() ? Same(dib.get(), *before)
                                             : Shows(dib.get(), kSize, kBgra,
                                                     PlainMasked(*before, *coverage, kSize)));
            }
        }
    }
}

TEST_F(Resample, ABitmapCanBeItsOwnMask) {
    const DibPtr dib = Picture(2, kPalette8, {0x10, 0x80});
    // The bitmap becomes kBgra while it is also the mask, so its old indices must still be there
    // to read. Index 0x10 is an opaque gray of 0x10, and 255 * 0x10 / 255 makes its alpha 0x10 as
    // well.
    dib->MultiplyAlpha(dib.get());
    EXPECT_THAT(ValuesOf(*dib), ElementsAre(0x10101010, 0x80808080));
}

}  // namespace
}  // namespace tessel::test
