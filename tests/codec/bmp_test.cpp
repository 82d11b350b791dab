/*
 * Checks the reading and writing of BMP files. Most tests assemble a file byte by byte with
 * BmpFile(), sometimes patch a header field or cut the end, and compare the decoded pixels with
 * values worked out by hand. Others exchange files with ImageMagick in both directions. Size and
 * resolution are asked for separately from decoding, since a header can be good enough to tell a
 * size while the picture itself fails.
 */
#include <algorithm>

#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using Bmp = CodecTest;
using testing::ElementsAre;

// The order matters, as these values go straight into the header's compression field.
enum Compression { kPlain, kRle8, kRle4, kBitFields };

// These offsets count from the start of the file, where the info header begins at 14: the planes,
// 12 bytes into it, are at 26.
constexpr std::size_t kPixelOffsetField = 10;
constexpr std::size_t kPlanesField = 26;
constexpr std::size_t kResolutionField = 38;
constexpr std::size_t kColoursUsedField = 46;

// `table` holds the masks or the palette.
Bytes BmpFile(int width, int height, int bits, int compression, const Bytes& table,
              const Bytes& pixels) {
    // The pixels follow the table directly, so a palette of one colour puts them at 54 + 4 = 58.
    // The fields for the file size and the image size stay 0, and a palette's length gives the
    // number of colours used.
    const int tableSize = static_cast<int>(table.size());
    return Join(
        {ToBytes("BM"), Little32({0, 0, 54 + tableSize, 40, width, height}), Little16({1, bits}),
         Little32({compression, 0, 0, 0, bits <= 8 ? tableSize / 4 : 0, 0}), table, pixels});
}

// The rows from the top, a hexadecimal digit for each index.
std::string IndicesOf(const DibPtr& dib) {
    // A word in place of a picture lets the tables below expect a failure like any other result.
    if (!dib)
        return "failure";
    std::string text;
    for (int y = 0; y < dib->GetHeight(); ++y) {
        text += y > 0 ? "/" : "";
        for (int x = 0; x < dib->GetWidth(); ++x)
            text += std::string_view("0123456789ABCDEF").at(*dib->GetScanline(x, y));
    }
    return text;
}

TEST_F(Bmp, DecodesWhatImageMagickWrites) {
    const std::pair<const char*, CA_DibFormat> cases[] = {
        {"-monochrome bmp3:-", CA_DibFormat_Palette1},
        {"-colors 13 -compress None bmp3:-", CA_DibFormat_Palette8},
        {"-colors 200 -compress None bmp3:-", CA_DibFormat_Palette8},
        {"-colors 200 -compress RLE bmp3:-", CA_DibFormat_Palette8},
        {"-colors 200 -compress None bmp2:-", CA_DibFormat_Palette8},
        {"-colors 200 bmp:-", CA_DibFormat_Palette8},
        {"bmp2:-", CA_DibFormat_Bgrx32},
        {"bmp3:-", CA_DibFormat_Bgrx32},
        {"-alpha opaque bmp:-", CA_DibFormat_Bgrx32},
    };
    for (const auto& [options, format] : cases) {
        SCOPED_TRACE(options);
        // A width of 37 makes rows need padding at every depth: 37 bytes grow to 40 at 8 bits, and
        // 111 to 112 at 24.
        const Bytes file = Magick(std::string("rose: -resize 37x11! ") + options);
        const DibPtr dib = Decode(file);
        ASSERT_TRUE(LookAlike(ToPicture(dib), MagickDecode(file, "bmp")));
        EXPECT_EQ(dib->GetFormat(), format);
    }
}

TEST_F(Bmp, TurnsBitFieldsIntoOpaqueBytes) {
    // Without masks, 16 bits are read as 5-5-5. Narrow channels are shifted up and their low bits
    // stay 0, so 1, 2 and 3 become 0x08, 0x10 and 0x18, and a full channel gives 0xF8, not 0xFF.
    // Wide ones lose low bits: 0x203 of 10 bits becomes 0x80. A mask of one bit gives 0x80, an
    // empty one 0, and one that lies above the 16 bits of the pixel also 0.
    const struct {
        int bits;
        Bytes masks;
        std::uint32_t stored;
        std::uint32_t colour;
    } cases[] = {
        {16, {}, 0xFFFF, 0xFFF8F8F8},
        {16, {}, 1 << 10 | 2 << 5 | 3, 0xFF081018},
        {16, Little32({0xF800, 0x07E0, 0x001F}), 0xFFFF, 0xFFF8FCF8},
        {16, Little32({0xFF0000, 0xFF00, 0xFF}), 0x11223344, 0xFF003344},
        {32, {}, 0x11223344, 0xFF223344},
        {32, Little32({0xFF000000, 0xFF0000, 0xFF00}), 0x11223344, 0xFF112233},
        {32, Little32({0x3FF00000, 0xFFC00, 0x3FF}), 0x3FF << 20 | 0x203 << 10 | 7, 0xFFFF8001},
        {32, Little32({0xFFFFFFFE, 0, 1}), 0xABCDEF01, 0xFFAB0080},
    };
    for (const auto& [bits, masks, stored, colour] : cases) {
        const DibPtr dib = Decode(
            BmpFile(1, 1, bits, masks.empty() ? kPlain : kBitFields, masks, Little32({stored})));
        ASSERT_TRUE(dib);
        // The first four bytes of the buffer hold blue, green, red and 0xFF, which is `colour` in
        // little-endian order.
        EXPECT_EQ(Bytes(dib->GetBuffer(), dib->GetBuffer() + 4), Little32({colour}));
    }
}

TEST_F(Bmp, FindsTheMasksInsideHeadersOf52And56Bytes) {
    constexpr std::size_t kHeaderSizeField = 14;
    const Bytes masks565 = Little32({0xF800, 0x07E0, 0x001F});
    // The masks count only with kBitFields. In the plain cases they are passed over: 0xFFFF comes
    // out as 5-5-5, and the reversed masks at 32 bits do not swap red and blue.
    const struct {
        int headerSize;
        int bits;
        Compression compression;
        Bytes masks;
        std::uint32_t stored;
        std::uint32_t colour;
    } cases[] = {
        {52, 16, kBitFields, masks565, 0xFFFF, 0xFFF8FCF8},
        {56, 16, kBitFields, Join({masks565, Little32({0})}), 0xFFFF, 0xFFF8FCF8},
        {56, 16, kPlain, Join({masks565, Little32({0})}), 0xFFFF, 0xFFF8F8F8},
        {56, 32, kPlain, Little32({0xFF, 0xFF00, 0xFF0000, 0xFF000000}), 0x11223344, 0xFF223344},
    };
    for (const auto& [headerSize, bits, compression, masks, stored, colour] : cases) {
        // The masks sit at byte 54 either way, after a header of 40 bytes or inside a longer one,
        // so changing the stated size is enough to make the table part of the header.
        const Bytes file = Patched(BmpFile(1, 1, bits, compression, masks, Little32({stored})),
                                   kHeaderSizeField, Little32({headerSize}));
        const DibPtr dib = Decode(file);
        ASSERT_TRUE(dib) << headerSize;
        EXPECT_EQ(Bytes(dib->GetBuffer(), dib->GetBuffer() + 4), Little32({colour}));
        EXPECT_EQ(SizeOf(file, CA_ImageFormat_Bmp), std::pair(1, 1));
    }
}

TEST_F(Bmp, KeepsTheRowsThatAreThereInEitherOrder) {
    const Bytes rows = {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0, 0x78, 0x90, 0, 0};
    EXPECT_EQ(IndicesOf(Decode(BmpFile(3, 3, 4, kPlain, Bytes(4), rows))), "789/456/123");
    EXPECT_EQ(IndicesOf(Decode(BmpFile(3, -3, 4, kPlain, Bytes(4), rows))), "123/456/789");
    // The last stored row now lacks one byte of padding and is dropped whole. That is the top row
    // of a bottom-up file and the bottom row of a top-down one.
    const Bytes cut = Truncated(rows, 1);
    EXPECT_EQ(IndicesOf(Decode(BmpFile(3, 3, 4, kPlain, Bytes(4), cut))), "000/456/123");
    EXPECT_EQ(IndicesOf(Decode(BmpFile(3, -3, 4, kPlain, Bytes(4), cut))), "123/456/000");
}

TEST_F(Bmp, FollowsThePixelOffsetOnlyForwards) {
    // The header and palette end at 58, where index 1 is stored; index 2 follows at 62. Offsets
    // that point back before 58 are ignored, and one past the end of the file fails.
    const Bytes file = BmpFile(1, 1, 8, kPlain, Bytes(4), Little32({1, 2}));
    for (const auto& [offset, index] :
         {std::pair(62, "2"), {20, "1"}, {-8, "1"}, {1000, "failure"}})
        EXPECT_EQ(IndicesOf(Decode(Patched(file, kPixelOffsetField, Little32({offset})))), index);
}

TEST_F(Bmp, ExpandsRuns) {
    // Bottom-up files fill the last row of the text first. In the first case a run of 5 with 0x12
    // alternates to 12121, {0, 0} ends the row, 0x34 gives two pixels, and {0, 1} ends the bitmap,
    // so the final run is not drawn. In the case of the run of 10, 5 pixels fill the top row, 3
    // fall into its padding and 2 reach the row below.
    const struct {
        Compression compression;
        Bytes data;
        const char* indices;
    } cases[] = {
        {kRle4, {5, 0x12, 0, 0, 2, 0x34, 0, 1, 5, 0x55}, "00000/34000/12121"},
        {kRle4,
         {0, 5, 0x12, 0x34, 0x5F, 0xFF, 0, 0, 0, 3, 0x67, 0x8F, 1, 0x90},
         "00000/67890/12345"},
        {kRle8, {0, 3, 1, 2, 3, 0xFF, 2, 4, 0, 0, 0, 4, 5, 6, 7, 8}, "00000/56780/12344"},
        // Moves stop at the last column and the last row.
        {kRle8, {0, 2, 1, 1, 1, 7, 0, 2, 200, 200, 1, 9}, "00009/07000/00000"},
        // A run goes on through the padding into the row below, and stops at the end of the bitmap.
        {kRle8, {0, 0, 0, 0, 10, 1}, "11111/11000/00000"},
        {kRle8, {255, 1, 255, 2, 0, 0, 0, 0, 0, 0, 255, 3}, "00000/00000/11111"},
        {kRle8, {0, 0, 0, 0, 255, 4}, "44444/44444/44444"},
        // Data that ends early.
        {kRle8, {2, 1, 3}, "00000/00000/11000"},
        {kRle4, {0, 5, 0x12}, "00000/00000/12000"},
        {kRle8, {0, 5, 1, 2}, "failure"},
    };
    for (const auto& [compression, data, indices] : cases) {
        const int bits = compression == kRle4 ? 4 : 8;
        EXPECT_EQ(IndicesOf(Decode(BmpFile(5, 3, bits, compression, Bytes(4), data))), indices);
    }
    // With a negative height the first run lands in the top row.
    EXPECT_EQ(IndicesOf(Decode(BmpFile(2, -2, 8, kRle8, Bytes(4), {2, 1}))), "11/00");
    // Top down, whatever share of the rows the runs reach.
    const std::pair<Bytes, const char*> topDown[] = {
        {{2, 1, 0, 0, 2, 2, 0, 0, 2, 3}, "11/22/33/00/00"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 2, 5}, "00/00/00/00/55"},
        {{0, 0, 6, 7}, "77/77/00/00/00"},
        {{0, 2, 0, 200, 2, 4}, "00/00/00/00/44"},
    };
    for (const auto& [data, indices] : topDown)
        EXPECT_EQ(IndicesOf(Decode(BmpFile(2, -5, 8, kRle8, Bytes(4), data))), indices);
    // Rows longer than the blocks in which they are turned.
    Bytes wide;
    // Twenty runs of 250 fill the first row of 5000 exactly. The next row gets 3 pixels of index
    // 2, which leaves 4997 at 0.
    for (int i = 0; i < 20; ++i)
        wide = Join({wide, {250, 1}});
    const DibPtr dib = Decode(BmpFile(5000, -2, 8, kRle8, Bytes(4), Join({wide, {0, 0, 3, 2}})));
    ASSERT_TRUE(dib);
    EXPECT_EQ(std::count(dib->GetScanline(0), dib->GetScanline(0) + 5000, 1), 5000);
    EXPECT_EQ(std::count(dib->GetScanline(1), dib->GetScanline(1) + 3, 2), 3);
    EXPECT_EQ(std::count(dib->GetScanline(1), dib->GetScanline(1) + 5000, 0), 4997);
}

TEST_F(Bmp, TakesAsManyColoursAsThePaletteHolds) {
    const Bytes colours = Little32({0x112233, 0x80445566, 0x778899, 0xAABBCC});
    // The alpha of 0x80 in the file is replaced by 0xFF. Index 4 lies beyond the four colours and
    // shows as the grey of its own number; the last byte is padding.
    EXPECT_THAT(ToPicture(Decode(BmpFile(3, 1, 8, kPlain, colours, {1, 3, 4, 0}))).pixels,
                ElementsAre(0xFF445566, 0xFFAABBCC, 0xFF040404));
    // One bit reaches only the first two of the four colours.
    EXPECT_THAT(ToPicture(Decode(BmpFile(2, 1, 1, kPlain, colours, {0x80, 0, 0, 0}))).pixels,
                ElementsAre(0xFF445566, 0xFF112233));
    // A negative count leaves no colours from the file, so index 1 is grey too.
    const Bytes negativeCount =
        Patched(BmpFile(1, 1, 8, kPlain, colours, {1, 0, 0, 0}), kColoursUsedField, Little32({-1}));
    EXPECT_THAT(ToPicture(Decode(negativeCount)).pixels, ElementsAre(0xFF010101));
}

TEST_F(Bmp, TellsSizeAndResolution) {
    const Bytes file = BmpFile(3, -2, 24, kPlain, {}, {});
    EXPECT_EQ(SizeOf(file, CA_ImageFormat_Bmp), std::pair(3, 2));
    EXPECT_EQ(DpiOf(file, CA_ImageFormat_Bmp), std::pair(0, 0));
    // The header counts pixels per metre: 2835 * 0.0254 is 72.009, and 11811 * 0.0254 is 299.9994,
    // which has to be rounded to give 300.
    EXPECT_EQ(DpiOf(Patched(file, kResolutionField, Little32({2835, 11811})), CA_ImageFormat_Bmp),
              std::pair(72, 300));
}

TEST_F(Bmp, RefusesHeadersThatItCannotUse) {
    const Bytes good = BmpFile(1, 1, 24, kPlain, {}, {});
    // Wrong in turn are the signature, the planes, the length, the depth, and compressions that do
    // not go with their depth.
    for (const Bytes& file : {Patched(good, 1, {'A'}), Patched(good, kPlanesField, {2}),
                              Truncated(good, 1), BmpFile(1, 1, 2, kPlain, {}, {}),
                              BmpFile(1, 1, 4, kRle8, {}, {}), BmpFile(1, 1, 8, kRle4, {}, {}),
                              BmpFile(1, 1, 24, kBitFields, {}, {}), BmpFile(1, 1, 32, 4, {}, {})})
        EXPECT_EQ(SizeOf(file, CA_ImageFormat_Bmp), kRefused);
}

TEST_F(Bmp, FailsOnWhatCannotBeAPicture) {
    constexpr std::size_t kV5ReservedField = 134;
    // INT32_MIN has no positive counterpart in 32 bits, 257 colours are one more than 8 bits can
    // index, and 11 bytes are one too few for three masks. In the last file the offset of 4096
    // leaves 62 of its 4158 bytes for pixels, while a row takes 2048.
    const Bytes files[] = {
        BmpFile(1, 1, 24, kPlain, {}, {}),
        BmpFile(0, 1, 24, kPlain, {}, Bytes(4)),
        BmpFile(1, INT32_MIN, 24, kPlain, {}, Bytes(4)),
        BmpFile(16384, 16385, 24, kPlain, {}, Bytes(4)),
        BmpFile(1, 1, 8, kPlain, Bytes(257 * 4), Bytes(4)),
        BmpFile(1, 1, 8, kPlain, Bytes(8), {}),
        BmpFile(1, 1, 32, kBitFields, Bytes(11), {}),
        BmpFile(1, 1, 32, kBitFields, Little32({0, -1, 0}), Bytes(4)),
        Patched(Magick("rose: bmp:-"), kV5ReservedField, {1}),
        // Files that end before their first row would give pictures that are all made up.
        BmpFile(16384, 16384, 24, kPlain, {}, Bytes(4)),
        BmpFile(16384, 16384, 8, kRle8, Bytes(1024), {}),
        Patched(BmpFile(16384, 16384, 1, kPlain, Bytes(8), Bytes(4096)), kPixelOffsetField,
                Little32({4096})),
    };
    for (const Bytes& file : files) {
        SCOPED_TRACE(&file - files);
        // The size can still be told; only decoding fails.
        EXPECT_NE(SizeOf(file, CA_ImageFormat_Bmp), kRefused);
        EXPECT_FALSE(Decode(file));
    }
    // A bitmap of 16384 by 16384 at 24 bits would take 805,306,368 bytes, so this shows that such
    // files are refused before their pixels are allocated.
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Bmp, WritesWhatImageMagickReads) {
    for (const CA_DibFormat format : kAllDibFormats) {
        SCOPED_TRACE(format);
        const DibPtr dib = MakeGradient(37, 11, format);
        const Bytes file = Encode(dib, CA_ImageFormat_Bmp);
        EXPECT_TRUE(LookAlike(MagickDecode(file, "bmp"), ToPicture(dib)));
    }
}

TEST_F(Bmp, WritesExactHeaders) {
    const DibPtr dib = MakeDib(3, 2, CA_DibFormat_Palette1);
    dib->SetPaletteEntry(1, 0x80112233);
    *dib->GetScanline(0) = 0xA0;
    // The palette of two colours ends at 54 + 8 = 62, and two rows of 4 bytes make 70. The top
    // row, 0xA0, comes last because the height is positive. The palette's alpha is written as it
    // stands.
    EXPECT_EQ(Encode(dib, CA_ImageFormat_Bmp),
              Join({ToBytes("BM"), Little32({70, 0, 62, 40, 3, 2}), Little16({1, 1}),
                    Little32({0, 8, 0, 0, 0, 0, 0xFF000000, 0x80112233, 0, 0xA0})}));
}

}  // namespace
}  // namespace tessel::test
