/*
 * Tests the bitmap class on its own: creation and size limits, ownership of rows, palettes, single
 * pixels, filling, channels, alpha, cloning and flipping. Most tests build a small picture, keep a
 * clone from before the change, and compare the outcome with a rule stated per pixel. Many loop
 * over the formats, so an expectation often branches on whether a format is a mask, is indexed or
 * stores whole colours.
 */
#include <cstring>

#include <tessel/dib.h>

#include "pictures.h"

namespace tessel::test {
namespace {

using testing::Each;
using testing::ElementsAre;

class Dib : public LibraryTest {};

TEST_F(Dib, IsCreatedWithPaddedRowsOfZeros) {
    // Rows are rounded up to four bytes. For 33 pixels, 33 bits take 5 bytes and become 8, 33
    // bytes become 36, 99 become 100, and 132 stay.
    const int pitches[] = {8, 8, 36, 36, 100, 132, 132};
    CCA_Dib dib;
    for (const CA_DibFormat format : kFormats) {
        // Gives the bitmap a palette left from the previous round, which Create must drop.
        dib.CreatePalette();
        ASSERT_TRUE(dib.Create(33, 2, format));
        EXPECT_EQ(dib.GetPitch(), pitches[format - 1]);
        EXPECT_EQ(dib.GetPalette(), nullptr);
        EXPECT_EQ(dib.IsOpaque(), format != kMask1 && format != kMask8 && format != kBgra);
        // The scanline after the last one marks the end of the buffer, so padding is checked too.
        EXPECT_THAT(Values(dib.GetScanline(0), dib.GetScanline(2)), Each(0));
    }
}

TEST_F(Dib, BadArgumentsToCreateChangeNothing) {
    const DibPtr dib = Noise(3, 2, kPalette8);
    const DibPtr before(dib->Clone());
    EXPECT_FALSE(dib->Create(0, 10, kBgra) || dib->Create(10, -1, kBgra) ||
                 dib->Create(1, 1, CA_DibFormat_None) || dib->Create(1, 1, CA_DibFormat{8}));
    EXPECT_TRUE(Same(dib.get(), *before));
}

TEST_F(Dib, AsksForAGibibyteButNoMore) {
    CCA_Dib dib;
    // With allocation set to fail, a refusal alone proves little. StopFailing returning false
    // shows that these sizes were turned down before memory was asked for. One row above the limit
    // is 65536 bytes too many, and 0x100000001 would pass as 1 if it were cut to 32 bits.
    memory.FailFrom();
    EXPECT_FALSE(dib.Create(16384, 16385, kBgra) || dib.Create(INT_MAX, INT_MAX, kBgra) ||
                 MakeDib(0x100000001, 1, kMask1) || MakeDibForOverwrite(1, 0x100000001, kMask1));
    EXPECT_FALSE(memory.StopFailing());
    memory.FailFrom();
    // 16384 * 16384 * 4 is exactly 0x40000000 bytes, so this size must reach the allocator and
    // fail only there.
    EXPECT_FALSE(dib.Create(16384, 16384, kBgra));
    EXPECT_EQ(memory.LastRequestSize(), 0x40000000U);
}

TEST_F(Dib, OneMadeForOverwritingHasCleanPadding) {
    for (const CA_DibFormat format : kFormats) {
        const DibPtr clean = MakeDib(33, 20, format);
        const std::size_t bytes = 20 * clean->GetPitch();
        // The temporary bitmap dies at the end of this statement, leaving a block of 0xFF bytes
        // that the next request of the same size may well be given.
        std::memset(MakeDib(33, 20, format)->GetBuffer(), 0xFF, bytes);  // Soils the heap.
        const DibPtr dib = MakeDibForOverwrite(33, 20, format);
        // Both bitmaps now hold the same pixels, so a difference in the comparison can only come
        // from padding.
        dib->Fill(0);
        clean->Fill(0);
        EXPECT_EQ(std::memcmp(dib->GetBuffer(), clean->GetBuffer(), bytes), 0);
    }
}

TEST_F(Dib, FreesOnlyTheRowsThatItOwns) {
    // These rows live on the stack, so neither the bitmap nor its heir may free them. With three
    // pixels in a pitch of four, the bytes 4 and 8 are padding and are absent from the values
    // below.
    unsigned char rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CCA_Dib dib;
    ASSERT_TRUE(dib.Create(3, 2, kPalette8, rows));
    dib.SetPaletteEntry(1, 0x12345678);

    const DibPtr heir = Noise(9, 9, kPalette1);
    heir->TakeOver(&dib);
    // Taking over from itself must leave the rows and the palette in place.
    heir->TakeOver(heir.get());
    EXPECT_EQ(dib.GetBuffer(), nullptr);
    EXPECT_THAT(ValuesOf(*heir), ElementsAre(1, 2, 3, 5, 6, 7));
    EXPECT_EQ(heir->GetPixel({0, 0}), 0x12345678U);

    // The test does not free these blocks, because the bitmap owns what it is handed. The first
    // replaces the borrowed rows, the second replaces an owned block, and handing back the current
    // buffer must not free it, which the final Fill would touch.
    heir->SetBuffer(static_cast<unsigned char*>(CA_AllocMemory(8)));
    heir->SetBuffer(static_cast<unsigned char*>(CA_AllocMemory(8)));
    heir->SetBuffer(heir->GetBuffer());
    heir->Fill(0);
}

TEST_F(Dib, ThePaletteStartsAsARampAndIsNeverOverrun) {
    const Values entries(300, 0x11223344);
    const DibPtr gray = MakeDib(1, 1, kPalette8);
    EXPECT_EQ(gray->GetPaletteEntry(7), 0xFF070707);
    // Only entries 0 and 1 are replaced; the rest keep the ramp, and CreatePalette must not reset
    // a palette that exists.
    gray->CopyPalette(entries.data(), 2);
    gray->CreatePalette();
    EXPECT_EQ(gray->GetPaletteEntry(1), 0x11223344U);
    EXPECT_EQ(gray->GetPaletteEntry(2), 0xFF020202);

    const DibPtr bits = MakeDib(1, 1, kPalette1);
    bits->SetPaletteEntry(2, 0);
    bits->SetPaletteEntry(-1, 0);
    EXPECT_THAT(HeldPalette(*bits), ElementsAre(0xFF000000, 0xFFFFFFFF));
    // A one bit picture has room for two entries, so 298 of the 300 are left out.
    bits->CopyPalette(entries.data(), 300);
    EXPECT_THAT(HeldPalette(*bits), Each(0x11223344));
    EXPECT_EQ(bits->GetPaletteEntry(2), 0U);

    const DibPtr deep = MakeDib(1, 1, kBgr);
    deep->SetPaletteEntry(0, 1);
    deep->CopyPalette(entries.data(), 1);
    EXPECT_EQ(deep->GetPalette(), nullptr);
}

TEST_F(Dib, SetPixelChangesOnePixelAndGetPixelReadsIt) {
    for (const CA_DibFormat format : {kPalette1, kPalette8, kBgr, kBgrx, kBgra}) {
        const DibPtr dib = Noise(11, 2, format);
        const DibPtr before(dib->Clone());
        const bool indexed = dib->GetPaletteSize() > 0;
        // Picks an index that differs from the one in place: 0 becomes 1, anything else becomes 0.
        // Otherwise a SetPixel that did nothing could pass.
        const std::uint32_t index = !ValueAt(*dib, 9, 1);
        const Colour colour = indexed ? dib->GetPaletteEntry(index) : 0x40112233;
        // One step beyond each of the four edges, where writes are ignored and reads give 0.
        for (const CCA_Point outside : {CCA_Point(-1, 0), {11, 0}, {0, -1}, {0, 2}}) {
            dib->SetPixel(outside, colour);
            EXPECT_EQ(dib->GetPixel(outside), 0U);
        }
        dib->SetPixel({9, 1}, colour);
        EXPECT_TRUE(Shows(dib.get(), {11, 2}, format, [&](int x, int y) {
            EXPECT_EQ(dib->GetPixel({x, y}), ColourAt(*dib, x, y));
            const std::uint32_t written = indexed ? index : Stored(colour, format);
            return x == 9 && y == 1 ? written : ValueAt(*before, x, y);
        }));
    }
}

TEST_F(Dib, SinglePixelsNeedAColourFormatOrAHeldPalette) {
    for (const CA_DibFormat format : {kMask1, kPalette1, kMask8, kPalette8}) {
        const DibPtr dib = MakeDib(1, 1, format);
        if (dib->IsMask())
            dib->CreatePalette();
        // The default ramp holds white, yet without a held palette nothing is written, and the
        // read gives 0 instead of opaque black. Masks behave so even after CreatePalette.
        dib->SetPixel({0, 0}, kWhite);
        EXPECT_EQ(ValueAt(*dib, 0, 0), 0U);
        EXPECT_EQ(dib->GetPixel({0, 0}), 0U);
    }
}

// Masks take the alpha, one bit masks only its top bit. Indexed formats take the entry nearest by
// squared distance, ignoring alpha: for red on the gray ramp, (255 - v)² + 2v² is least at v = 85,
// while on two colours black is nearer than white.
TEST_F(Dib, FillStoresTheColourItsIndexOrItsAlpha) {
    const struct {
        CA_DibFormat format;
        Colour colour;
        std::uint32_t value;
    } cases[] = {
        {kMask1, 0x80000000, 1},         {kMask1, 0x7FFFFFFF, 0},
        {kPalette1, 0x00909090, 1},      {kPalette1, 0xFFFF0000, 0},
        {kMask8, 0x40FFFFFF, 0x40},      {kPalette8, 0xFFFF0000, 85},
        {kBgr, 0x40112233, 0x112233},    {kBgrx, 0x40112233, 0xFF112233},
        {kBgra, 0x40112233, 0x40112233},
    };
    for (const auto& [format, colour, value] : cases) {
        const DibPtr dib = Drawn(531, 3, format, [](int x, int y) { return (x + y) % 2; });
        dib->Fill(colour);
        EXPECT_THAT(ValuesOf(*dib), Each(value));
        // At 531 pixels a row ends in padding unless pixels are 32 bits, so the byte before the
        // end of the buffer must be 0.
        EXPECT_TRUE(dib->GetBPP() == 32 || dib->GetScanline(3)[-1] == 0) << "padding";
    }
}

TEST_F(Dib, TheFirstOfEquallyNearEntriesWinsWhateverItsAlpha) {
    const DibPtr dib = MakeDib(1, 1, kPalette8);
    dib->SetPaletteEntry(3, 0x00FF0010);
    dib->SetPaletteEntry(9, 0xFFFF0010);
    // The first colour equals entry 9 even in alpha, and the second is 16 away from both entries
    // in blue. Entry 3 must win each time.
    for (const Colour colour : {0xFFFF0010, 0xFFFF0000}) {
        dib->Fill(colour);
        EXPECT_EQ(ValueAt(*dib, 0, 0), 3U);
    }
}

TEST_F(Dib, SetChannelWritesOnlyChannelsThatAreStored) {
    // The number is the byte of the colour that the channel occupies. The last channel does not
    // exist, and its 4 matches no byte, so nothing may change.
    const std::pair<CA_DibChannel, int> bytes[] = {{CA_DibChannel_Alpha, 3},
                                                   {CA_DibChannel_Red, 2},
                                                   {CA_DibChannel_Green, 1},
                                                   {CA_DibChannel_Blue, 0},
                                                   {CA_DibChannel{5}, 4}};
    for (const CA_DibFormat format : kFormats) {
        for (const auto& entry : bytes) {
            const DibPtr dib = Noise(37, 2, format);
            const DibPtr before(dib->Clone());
            const int channels = format == kBgra ? 4 : format >= kBgr ? 3 : 0;
            // Only the low byte of the value, 0xAB, is stored.
            dib->SetChannel(entry.first, 0x1AB);
            EXPECT_TRUE(Shows(dib.get(), {37, 2}, format, [&](int x, int y) {
                return FromBytes([&](int i) {
                    return i == entry.second && i < channels ? 0xAB
                                                             : ByteOf(ValueAt(*before, x, y), i);
                });
            }));
        }
    }
}

TEST_F(Dib, AlphaIsTheFourthByteOfDeepPixelsAlone) {
    for (const CA_DibFormat format : {kBgrx, kBgra}) {
        const DibPtr dib = Picture(3, format, {0xFF112233, 0x01112233, 0x80112233});
        // Factors are held to 0 through 255, so 1000 changes nothing and -1 below clears the
        // alpha. Results are truncated: 1 * 128 / 255 gives 0, and 128 * 128 / 255 gives 64, or
        // 0x40.
        dib->MultiplyAlpha(1000);
        dib->MultiplyAlpha(128);
        EXPECT_THAT(ValuesOf(*dib), ElementsAre(0x80112233, 0x00112233, 0x40112233));
        // The area reaches past the picture and is cut to its last two pixels.
        const CCA_Rect area(1, 0, 9, 9);
        const DibPtr expected = Picture(2, kMask8, {0, 0x40});
        expected->CreatePalette();
        EXPECT_TRUE(Same(DibPtr(dib->GetAlpha(&area)).get(), *expected));
        dib->MultiplyAlpha(-1);
        EXPECT_THAT(ValuesOf(*dib), Each(0x00112233));
    }
    const DibPtr shallow = Picture(4, kBgr, Values(4, 0xFFFFFF));
    shallow->MultiplyAlpha(1);
    EXPECT_THAT(ValuesOf(*shallow), Each(0xFFFFFF));
    EXPECT_EQ(shallow->GetAlpha(), nullptr);
}

TEST_F(Dib, CloneAndFlipMoveTheAreaAndKeepThePalette) {
    for (const CA_DibFormat format : kFormats) {
        const DibPtr dib = Noise(75, 6, format);
        EXPECT_TRUE(Same(DibPtr(dib->Clone()).get(), *dib));
        EXPECT_TRUE(Same(DibPtr(dib->Clone(&kEverywhere)).get(), *dib));
        for (const CCA_Rect area : {CCA_Rect(3, 0, 11, 1), {8, 1, 75, 6}, {13, 2, 74, 6}}) {
            // Bit 0 mirrors left and right, bit 1 top and bottom. In the area from 3 to 11 a
            // mirrored x of 0 reads column 10.
            for (const int flips : {0, 1, 2, 3}) {
                const DibPtr copy(dib->FlipImage(flips & 1, flips & 2, &area));
                ASSERT_TRUE(
                    Shows(copy.get(), {area.Width(), area.Height()}, format, [&](int x, int y) {
                        return ValueAt(*dib, flips & 1 ? area.right - 1 - x : area.left + x,
                                       flips & 2 ? area.bottom - 1 - y : area.top + y);
                    }));
                EXPECT_EQ(HeldPalette(*copy), HeldPalette(*dib));
            }
        }
    }
}

TEST(ColourValues, SplitInOppositeOrders) {
    // The first call hands out red first, the second blue first. The second leaves the fourth byte
    // alone, so it still holds the alpha.
    std::array<unsigned char, 4> bytes{};
    GetRGBAValue(0x11223344, bytes[0], bytes[1], bytes[2], bytes[3]);
    EXPECT_THAT(bytes, ElementsAre(0x22, 0x33, 0x44, 0x11));
    GetRGBValue(0x11223344, bytes[0], bytes[1], bytes[2]);
    EXPECT_THAT(bytes, ElementsAre(0x44, 0x33, 0x22, 0x11));
}

}  // namespace
}  // namespace tessel::test
