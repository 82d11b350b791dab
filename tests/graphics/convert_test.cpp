/*
 * Checks CloneConvert by working out each expected pixel again with slow, literal formulas.
 * PlainConverted picks the rule for a pair of formats and leans on PlainOverWhite and PlainGray
 * for alpha and gray. The first test runs noise through pairs of formats and areas; the others use
 * chosen values to pin down blending, rounding and palettes.
 */
#include <tessel/dib.h>

#include "pictures.h"

namespace tessel::test {
namespace {

class Convert : public LibraryTest {};

// Only the product is rounded; the share of white is added as a whole number. A channel of 100 at
// alpha 128 gives 50.2, hence 50, and 50 + 127 = 177.
Colour PlainOverWhite(Colour colour) {
    const int alpha = ByteOf(colour, 3);
    return FromBytes([&](int i) {
        return i == 3 ? 255
                      : static_cast<int>(ByteOf(colour, i) * alpha / 255.0 + 0.5) + 255 - alpha;
    });
}

std::uint32_t PlainGray(Colour colour) {
    return static_cast<std::uint32_t>(ByteOf(colour, 2) * 0.3F + ByteOf(colour, 1) * 0.59F +
                                      ByteOf(colour, 0) * 0.11F);
}

std::uint32_t PlainConverted(const CCA_Dib& source, int x, int y, CA_DibFormat format) {
    if (format == source.GetFormat())
        return ValueAt(source, x, y);
    // The palette entries move along with the indices, so index 1 becomes 255 whatever colour it
    // stands for.
    if (format == kPalette8 && source.GetBPP() == 1)
        return ValueAt(source, x, y) * 255;
    const Colour colour = ColourAt(source, x, y);
    const Colour flat = source.HasAlpha() ? PlainOverWhite(colour) : colour;
    return format == kPalette8 ? PlainGray(flat) : Stored(flat, format);
}

TEST_F(Convert, EveryPairFollowsItsFormulaOrGivesNull) {
    for (const CA_DibFormat from : kFormats) {
        const DibPtr source = Noise(601, 4, from);
        for (const CA_DibFormat to : kFormats) {
            SCOPED_TRACE(from);
            if (to != from && (source->IsMask() || to < kPalette8)) {
                EXPECT_EQ(source->CloneConvert(to), nullptr);
                continue;
            }
            // In a row of single bits the narrower areas start inside a byte: 530 is 66 * 8 + 2.
            for (const CCA_Rect area : {CCA_Rect(0, 0, 601, 4), {3, 1, 8, 2}, {530, 2, 601, 4}}) {
                const DibPtr result(source->CloneConvert(to, &area));
                EXPECT_TRUE(
                    Shows(result.get(), {area.Width(), area.Height()}, to, [&](int x, int y) {
                        return PlainConverted(*source, area.left + x, area.top + y, to);
                    }));
            }
        }
        EXPECT_EQ(source->CloneConvert(CA_DibFormat{8}), nullptr);
    }
}

TEST_F(Convert, EveryValueAndAlphaIsLaidOverWhiteExactly) {
    // Each colour channel takes all 256 values along x while alpha does so along y, so every value
    // meets every alpha.
    const DibPtr source =
        Drawn(256, 256, kBgra, [](int x, int y) { return MakeColour(x, 255 - x, x ^ 85, y); });
    const DibPtr result(source->CloneConvert(kBgrx));
    EXPECT_TRUE(Shows(result.get(), {256, 256}, kBgrx,
                      [&](int x, int y) { return PlainOverWhite(ValueAt(*source, x, y)); }));
}

TEST_F(Convert, GrayIsComputedInSinglePrecision) {
    // In float the three products for 0x070707 add up to just under 7, and truncation leaves 6.
    const DibPtr source = Picture(6, kBgr, {0xFFFFFF, 0x070707, 0x808080, 0xFF0000, 0xFF00, 0xFF});
    const DibPtr expected = Picture(6, kPalette8, {255, 6, 128, 76, 150, 28});
    expected->CreatePalette();
    EXPECT_TRUE(Same(DibPtr(source->CloneConvert(kPalette8)).get(), *expected));
}

TEST_F(Convert, TwoColoursGoToTheEndsOfTheGrayRamp) {
    const DibPtr source = Picture(2, kPalette1, {0, 1});
    EXPECT_EQ(ValuesOf(*DibPtr(source->CloneConvert(kBgra))), (Values{kBlack, kWhite}));

    source->SetPaletteEntry(0, 0xFFFF0000);
    source->SetPaletteEntry(1, 0x800000FF);
    const DibPtr expected = Picture(2, kPalette8, {0, 255});
    expected->SetPaletteEntry(0, 0xFFFF0000);
    expected->SetPaletteEntry(255, 0x800000FF);
    EXPECT_TRUE(Same(DibPtr(source->CloneConvert(kPalette8)).get(), *expected));
}

}  // namespace
}  // namespace tessel::test
