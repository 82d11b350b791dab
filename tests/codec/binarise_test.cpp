/*
 * Checks the conversion of pictures to black and white, and the Otsu thresholds behind it. Most
 * tests build a small bitmap, convert it and turn the result into text, so that an expected
 * picture reads as a string of '#' and '.'. The thresholds are also tested by themselves, through
 * both the internal and the exported functions. The last test repeats the conversion while
 * allocations fail.
 */
#include "codec/codec_test.h"
#include "codec/otsu.h"

namespace tessel::test {
namespace {

using Binarisation = CodecTest;

constexpr CA_BinaryAlgorithm kOtsu = CA_BinaryAlgorithm_Otsu;
constexpr CA_BinaryAlgorithm kOtsu2D = CA_BinaryAlgorithm_Otsu2D;

DibPtr RowOf(const Bytes& bytes, CA_DibFormat format = CA_DibFormat_Palette8) {
    // The width follows from the bytes: 6 bytes at 24 bits make 6 * 8 / 24 = 2 pixels.
    DibPtr dib = MakeDib(std::ssize(bytes) * 8 / BitsPerPixel(format), 1, format);
    std::copy(bytes.begin(), bytes.end(), dib->GetBuffer());
    return dib;
}

// The result's pixels: '#' for black and '.' for white.
std::string Binarised(const DibPtr& source, CA_BinaryAlgorithm algorithm = kOtsu) {
    std::string text;
    for (const Colour colour :
         ToPicture(DibPtr(CA_ConvertToBinary(source.get(), algorithm))).pixels)
        text += colour == kBlack ? '#' : colour == kWhite ? '.' : '?';
    return text;
}

// Two noisy halves, on which the two algorithms disagree.
DibPtr MakeNoisyHalves() {
    // The left values lie within 40 to 140 and the right ones within 130 to 230, so the halves
    // overlap and no value wraps in its byte.
    DibPtr dib = MakeDib(31, 17, CA_DibFormat_Palette8);
    for (int y = 0; y < dib->GetHeight(); ++y) {
        for (int x = 0; x < dib->GetWidth(); ++x)
            *dib->GetScanline(x, y) = (x < 12 ? 40 : 130) + (x * 7 + y * 13 + x * y) % 101;
    }
    return dib;
}

TEST_F(Binarisation, FindsTheLastDarkValue) {
    // The bins, as value and count, and the last value that counts as dark. In the case with two
    // equal splits, each sets 1 pixel against 3, with means 13.3 apart.
    const std::pair<std::vector<std::pair<int, std::uint64_t>>, int> cases[] = {
        {{}, 0},
        {{{200, 5}}, 200},
        {{{255, 5}}, 255},
        {{{100, 1}, {101, 9}}, 100},
        {{{10, 3}, {20, 3}, {200, 3}, {210, 3}}, 20},
        // Of two splits that are as good, the first.
        {{{10, 1}, {20, 2}, {30, 1}}, 10},
        // The sums pass 32 bits.
        {{{10, 1 << 28}, {120, 1 << 28}, {250, 1 << 29}}, 120},
    };
    for (const auto& [bins, threshold] : cases) {
        Histogram counts = {};
        std::array<unsigned int, 256> exported = {};
        for (const auto& [value, count] : bins) {
            counts[value] = count;
            exported[value] = static_cast<unsigned int>(count);
        }
        EXPECT_EQ(CA_OtsuThreshold(counts), threshold);
        EXPECT_EQ(::CA_OtsuThreshold(exported.data()), threshold);
    }
    // A missing histogram gives -1, which sets it apart from an empty one, whose threshold is 0.
    EXPECT_EQ(::CA_OtsuThreshold(nullptr), -1);
}

TEST_F(Binarisation, CountsTheThresholdItselfAsDark) {
    EXPECT_EQ(Binarised(RowOf({10, 20, 200, 210, 210, 200, 20, 10, 200, 20})), "##....##.#");
    EXPECT_EQ(Binarised(RowOf({101, 100})), ".#");
    for (const CA_BinaryAlgorithm algorithm : {kOtsu, kOtsu2D}) {
        EXPECT_EQ(Binarised(RowOf({0, 0, 255, 255}), algorithm), "##..");
        // One value alone leaves nothing to split, and as its own threshold it would always come
        // out black. The half of the range in which it lies decides instead: 127 is black and 128
        // white.
        EXPECT_EQ(Binarised(RowOf({127, 127}), algorithm), "##");
        EXPECT_EQ(Binarised(RowOf({128, 128}), algorithm), "..");
    }
}

TEST_F(Binarisation, UsesTheNeighbourhoodOnlyWhenAsked) {
    constexpr int kThreshold2D = 113;
    const DibPtr dib = MakeNoisyHalves();
    EXPECT_EQ(CA_OtsuThreshold2D(*dib), kThreshold2D);
    std::vector<const unsigned char*> rows;
    for (int y = 0; y < dib->GetHeight(); ++y)
        rows.push_back(dib->GetScanline(y));
    EXPECT_EQ(::CA_OtsuThreshold2D(rows.data(), dib->GetWidth(), dib->GetHeight()), kThreshold2D);
    EXPECT_EQ(::CA_OtsuThreshold2D(nullptr, 3, 3), -1);
    // With no pixels the answer is 0, even though the rows are null.
    EXPECT_EQ(::CA_OtsuThreshold2D(nullptr, 0, 3), 0);
    std::string expected;
    for (const Colour colour : ToPicture(dib).pixels)
        expected += BlueOf(colour) > kThreshold2D ? '.' : '#';
    EXPECT_EQ(Binarised(dib, kOtsu2D), expected);
    EXPECT_NE(Binarised(dib, kOtsu), expected);
    // Numbers that name neither algorithm fall back to plain Otsu.
    for (const int other : {2, -1})
        EXPECT_EQ(Binarised(dib, CA_BinaryAlgorithm(other)), Binarised(dib, kOtsu));
}

TEST_F(Binarisation, GoesByWhatThePixelsShow) {
    for (const auto& [format, expected] :
         {std::pair(CA_DibFormat_Palette8, ".#."), {CA_DibFormat_Mask8, "#.#"}}) {
        // The palette reverses the order of the indices: 250 is blue and so dark, while 0 is white
        // and 1 yellow. The mask goes by its values, whatever its entries say.
        const DibPtr dib = RowOf({0, 250, 1}, format);
        dib->SetPaletteEntry(0, kWhite);
        dib->SetPaletteEntry(1, 0xFFFFFF00);
        dib->SetPaletteEntry(250, 0xFF0000FF);
        EXPECT_EQ(Binarised(dib), expected);
    }
    // Blue is darker than green, though each pixel has one full byte. In the next line both pixels
    // are black, but the second is fully transparent and comes out white.
    EXPECT_EQ(Binarised(RowOf({255, 0, 0, 0, 255, 0}, CA_DibFormat_Bgr24)), "#.");
    EXPECT_EQ(Binarised(RowOf({0, 0, 0, 255, 0, 0, 0, 0}, CA_DibFormat_Bgra32)), "#.");
}

TEST_F(Binarisation, KeepsThePictureOfOneBit) {
    constexpr Colour kNavy = 0xFF000080;
    constexpr Colour kYellow = 0xFFFFFF00;
    const std::pair<std::vector<Colour>, const char*> cases[] = {
        {{}, "..######"},
        {{kWhite, kBlack}, "##......"},
        {{kNavy, kYellow}, "..######"},
        {{kYellow, kNavy}, "##......"},
        {{kBlack, kYellow}, "??######"},
    };
    for (const auto& [palette, expected] : cases) {
        const DibPtr dib = RowOf({0xC0}, CA_DibFormat_Palette1);
        ASSERT_TRUE(HoldPalette(*dib, palette));
        EXPECT_EQ(Binarised(dib), expected);
    }
}

TEST_F(Binarisation, GivesOneBitWithAPaletteOrNothing) {
    const CCA_Dib neverCreated;
    EXPECT_FALSE(CA_ConvertToBinary(nullptr, kOtsu));
    EXPECT_FALSE(CA_ConvertToBinary(&neverCreated, kOtsu));
    for (const CA_DibFormat format : kAllDibFormats) {
        const DibPtr dib = MakeGradient(9, 5, format);
        // Made before the sweep, so that no failed allocation can spoil the picture to compare
        // with.
        const Picture expected = ToPicture(DibPtr(CA_ConvertToBinary(dib.get(), kOtsu2D)));
        SweepAllocationFailures([&] {
            const DibPtr binary(CA_ConvertToBinary(dib.get(), kOtsu2D));
            // No result is the one acceptable outcome of a failure; a bitmap that does come back
            // must be complete.
            if (!binary)
                return false;
            EXPECT_EQ(ToPicture(binary), expected);
            EXPECT_TRUE(binary->GetPalette());
            EXPECT_EQ(binary->GetFormat(),
                      format == CA_DibFormat_Mask1 ? format : CA_DibFormat_Palette1);
            return true;
        });
    }
}

}  // namespace
}  // namespace tessel::test
