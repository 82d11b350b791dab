/*
 * Checks what CCA_Dib::Scale makes of size, format, colour and alpha, from a factor of one up to
 * factors that no bitmap could hold. The tests build small pictures with known pixels, scale them,
 * and compare the result with a picture or a function of x and y that gives the expected values.
 * One test also watches the error output and the message level of Leptonica.
 */
#include <algorithm>

#include <allheaders.h>

#include <tessel/dib.h>

#include "pictures.h"

namespace tessel::test {
namespace {

class Scale : public LibraryTest {};

TEST_F(Scale, ByOneKeepsThePixelsAndThePaletteInTheNearestFormat) {
    // Starts at column 3, inside a byte of the one-bit source, so its rows cannot be copied byte
    // by byte.
    const CCA_Rect area(3, 1, 40, 4);
    const std::pair<CA_DibFormat, CA_DibFormat> cases[] = {
        {kPalette1, kPalette8}, {kPalette8, kPalette8}, {kBgr, kBgrx}, {kBgra, kBgra}};
    for (const auto& [from, to] : cases) {
        const DibPtr source = Noise(41, 5, from);
        EXPECT_TRUE(Same(DibPtr(source->Scale(1, 1)).get(), *DibPtr(source->CloneConvert(to))));
        EXPECT_TRUE(Same(DibPtr(source->Scale(1, 1, &area)).get(),
                         *DibPtr(source->CloneConvert(to, &area))));
    }
}

TEST_F(Scale, MasksComeBackAsGrayPictures) {
    const DibPtr bits = Noise(41, 3, kMask1);
    // Source column 0 is drawn once, columns 1 to 39 twice, and column 40 three times, for x = 79
    // to 81, where the limit holds back an index of 41. The rows follow the same pattern.
    const DibPtr doubled = Drawn(82, 6, kPalette1, [&](int x, int y) {
        return ValueAt(*bits, std::min((x + 1) / 2, 40), std::min((y + 1) / 2, 2));
    });
    doubled->CreatePalette();
    EXPECT_TRUE(Same(DibPtr(bits->Scale(2, 2)).get(), *doubled));

    // Column 1 lies midway between 0 and 100 and becomes 50; column 3 has no right neighbour and
    // repeats 100. The single source row gives two equal rows.
    const DibPtr smooth = Picture(4, kPalette8, {0, 50, 100, 100, 0, 50, 100, 100});
    smooth->CreatePalette();
    EXPECT_TRUE(Same(DibPtr(Picture(2, kMask8, {0, 100})->Scale(2, 2)).get(), *smooth));
}

TEST_F(Scale, EveryFilterKeepsTheChannelsApart) {
    const DibPtr indexed = MakeDib(100, 100, kPalette8);
    indexed->SetPaletteEntry(0, 0xFF204080);
    for (const float factor : {0.01F, 0.1F, 0.5F, 0.6F, 0.9F, 2.0F}) {
        // Rounded to the nearest pixel: 0.6 gives 60 and 0.01 gives 1.
        const CCA_Size size(static_cast<int>(factor * 100 + 0.5F),
                            static_cast<int>(factor * 100 + 0.5F));
        // Red, green and blue differ, so a filter that mixed or swapped channels would show.
        const auto opaque = [](int, int) { return 0xFF204080; };
        const auto translucent = [](int, int) { return 0xC0204080; };
        const auto scaled = [&](const DibPtr& dib) { return DibPtr(dib->Scale(factor, factor)); };
        SCOPED_TRACE(factor);
        EXPECT_TRUE(Shows(scaled(indexed).get(), size, kBgrx, opaque));
        EXPECT_TRUE(Shows(scaled(Drawn(100, 100, kBgr, opaque)).get(), size, kBgrx, opaque));
        EXPECT_TRUE(
            Shows(scaled(Drawn(100, 100, kBgra, translucent)).get(), size, kBgra, translucent));
    }
}

TEST_F(Scale, TinyFactorsLeaveOnePixelAndPrintNothing) {
    // setMsgSeverity() returns the level it replaces. With every message let through, silence has
    // to come from Scale() itself, and the last check also proves that it put the level back.
    const int hostsSeverity = setMsgSeverity(L_SEVERITY_ALL);
    testing::internal::CaptureStderr();
    for (const CA_DibFormat format : kFormats) {
        for (const float factor : {0.0001F, 0.0F, -kInfinity}) {
            const DibPtr result(Noise(100, 50, format)->Scale(factor, factor));
            EXPECT_TRUE(result && result->GetWidth() == 1 && result->GetHeight() == 1);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(setMsgSeverity(hostsSeverity), L_SEVERITY_ALL);
}

TEST_F(Scale, ASinglePixelKeepsItsAlpha) {
    const auto translucent = [](int, int) { return 0x40204080U; };
    const DibPtr indexed = MakeDib(200, 3, kPalette8);
    indexed->SetPaletteEntry(0, translucent(0, 0));
    const DibPtr direct = Drawn(200, 3, kBgra, translucent);
    for (const CCA_Dib* source : {indexed.get(), direct.get()})
        EXPECT_TRUE(Shows(DibPtr(source->Scale(0, 0)).get(), {1, 1}, kBgra, translucent));
}

TEST_F(Scale, ExtremeReductionsKeepTheirSizeAndTheirGray) {
    const auto white = [](int, int) { return 255; };
    const auto scaled = [](int width, int height, float sx, float sy) {
        const DibPtr dib = MakeDib(width, height, kPalette8);
        dib->Fill(kWhite);
        return DibPtr(dib->Scale(sx, sy));
    };
    EXPECT_TRUE(Shows(scaled(1000, 50, 0.01F, 0.5F).get(), {10, 25}, kPalette8, white));
    // 3 * 0.4 is 1.2 and gives one column; 90000 * 0.0001 gives 9 rows.
    EXPECT_TRUE(Shows(scaled(3, 90000, 0.4F, 0.0001F).get(), {1, 9}, kPalette8, white));
    // Sixteen million pixels of 255 add up to 4,080,000,000, more than a signed 32-bit sum holds.
    EXPECT_TRUE(Shows(scaled(4000, 4000, 0, 0).get(), {1, 1}, kPalette8, white));
}

TEST_F(Scale, AReductionAlongOneAxisDoesNotBlurTheOther) {
    const DibPtr halves = Drawn(200, 200, kPalette8, [](int, int y) { return y < 100 ? 0 : 255; });
    const DibPtr result(halves->Scale(0.01F, 0.5F));
    // The edge falls on row 50 of 100. A filter sized for the hundredfold reduction in width would
    // smear it over rows 45 and 55.
    EXPECT_EQ(ValueAt(*result, 0, 45), 0U);
    EXPECT_EQ(ValueAt(*result, 0, 55), 255U);
}

TEST_F(Scale, HostileSizesGiveNull) {
    const DibPtr source = Noise(10, 10, kPalette8);
    // The smallest of these, 2e5, asks for a side of 2,000,000 pixels.
    for (const float factor : {kNaN, kInfinity, 1e30F, 2e5F}) {
        EXPECT_EQ(source->Scale(factor, 1), nullptr);
        EXPECT_EQ(source->Scale(1, factor), nullptr);
    }
    // These would fit as bytes, but a colourful palette is scaled as 32 bits.
    EXPECT_EQ(source->Scale(2000, 2000), nullptr);
    // The result would be about 500,000 pixels wide, so it is the width of the source that is
    // refused.
    EXPECT_EQ(MakeDib(1'000'001, 1, kMask1)->Scale(0.5F, 1), nullptr);
}

}  // namespace
}  // namespace tessel::test
