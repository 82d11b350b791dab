/*
 * Tests the PNG decoder and encoder against ImageMagick and against files assembled by hand.
 * PngFile compresses rows into IDAT and lets Chunk close each part with a correct checksum, so a
 * test sets the header fields, extra chunks and pixels that reach Decode. Results are compared as
 * pixels that read 0xAARRGGBB, with separate checks of the bitmap format or raw buffer. The
 * encoder tests search the written bytes for exact chunks with Contains.
 */
#include <algorithm>

#include <zlib.h>

#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using Png = CodecTest;
using testing::ElementsAre;

enum ColourType : std::uint8_t { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

// The signature takes 8 bytes, then the length, type, width and height of IHDR take 4 each, so the
// depth is at 8 + 16 = 24.
constexpr std::size_t kBitDepthField = 24;
constexpr std::size_t kColourTypeField = 25;

// The length counts the data alone, but the checksum covers the type as well, hence `body`.
Bytes Chunk(std::string_view type, const Bytes& data) {
    const Bytes body = Join({ToBytes(type), data});
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, body.data(), body.size()));
    return Join({Big32({std::ssize(data)}), body, Big32({crc})});
}

// Each row of `rows` begins with its filter.
Bytes PngFile(int width, int height, std::uint8_t depth, ColourType type, const Bytes& chunks,
              const Bytes& rows) {
    // compress() reads the room available from `size` and returns the bytes used in it, so the
    // buffer starts at the worst case and is trimmed afterwards.
    uLongf size = compressBound(rows.size());
    Bytes packed(size);
    compress(packed.data(), &size, rows.data(), rows.size());
    packed.resize(size);
    return Join({ToBytes("\x89PNG\r\n\x1A\n"),
                 Chunk("IHDR", Join({Big32({width, height}), {depth, type, 0, 0, 0}})), chunks,
                 Chunk("IDAT", packed), Chunk("IEND", {})});
}

bool Contains(const Bytes& file, const Bytes& part) {
    return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

TEST_F(Png, DecodesEveryKindThatImageMagickWrites) {
    const std::string gray = "-colorspace Gray ";
    const std::string translucent = "-alpha set -channel A -fx i/w +channel ";
    const struct {
        ColourType type;
        int depth;
        std::string options;
        CA_DibFormat format;
    } cases[] = {
        {kGray, 1, "-monochrome", CA_DibFormat_Palette1},
        {kGray, 2, gray + "-depth 2", CA_DibFormat_Palette8},
        {kGray, 4, gray + "-depth 4", CA_DibFormat_Palette8},
        {kGray, 8, gray, CA_DibFormat_Palette8},
        {kGray, 16, gray, CA_DibFormat_Palette8},
        {kPalette, 1, "-colors 2", CA_DibFormat_Palette1},
        {kPalette, 2, "-colors 4", CA_DibFormat_Palette8},
        {kPalette, 8, "-colors 200", CA_DibFormat_Palette8},
        {kRgb, 8, "", CA_DibFormat_Bgrx32},
        {kRgb, 16, "", CA_DibFormat_Bgrx32},
        {kGrayAlpha, 8, gray + translucent, CA_DibFormat_Bgra32},
        {kRgba, 16, translucent, CA_DibFormat_Bgra32},
    };
    for (const auto& [type, depth, options, format] : cases) {
        for (const std::string interlace : {"None", "PNG"}) {
            const std::string arguments =
                "rose: -resize 37x11! " + options + " -strip -interlace " + interlace +
                " -define png:color-type=" + std::to_string(type) +
                " -define png:bit-depth=" + std::to_string(depth) + " png:-";
            SCOPED_TRACE(arguments);
            const Bytes file = Magick(arguments);
            ASSERT_EQ(file.at(kColourTypeField), type);
            ASSERT_EQ(file.at(kBitDepthField), depth);
            const DibPtr dib = Decode(file);
            // ImageMagick rounds 16 bits where the decoder drops the low byte.
            ASSERT_TRUE(LookAlike(ToPicture(dib), MagickDecode(file, "png"), depth / 16));
            EXPECT_EQ(dib->GetFormat(), format);
        }
    }
}

TEST_F(Png, AppliesTransparencyWhereTheFormatCanHoldIt) {
    // A gray key is one 16-bit sample, here 1. At 1 bit it names white, which stays opaque in
    // Palette1; at 4 bits the first pixel of 0x12 turns to 0. The 8-bit case has the key 0x0101,
    // which must not match a sample of 1 by its low byte. At 16 bits, samples 1 and 2 share the
    // high byte 0, yet only the first is transparent, so both bytes count.
    const Bytes key = Chunk("tRNS", {0, 1});
    // Entry 1 has no alpha of its own and stays opaque. Index 9 lies past the two colours of PLTE
    // and is expected as gray 9.
    const Bytes palette = Join({Chunk("PLTE", {1, 2, 3, 4, 5, 6}), Chunk("tRNS", {0x80})});
    const struct {
        Bytes file;
        CA_DibFormat format;
        std::vector<std::uint32_t> pixels;
    } cases[] = {
        {PngFile(2, 1, 1, kGray, key, {0, 0x80}), CA_DibFormat_Palette1, {0xFFFFFFFF, 0xFF000000}},
        {PngFile(2, 1, 4, kGray, key, {0, 0x12}), CA_DibFormat_Palette8, {0, 0xFF222222}},
        {PngFile(1, 1, 8, kGray, Chunk("tRNS", {1, 1}), {0, 1}),
         CA_DibFormat_Palette8,
         {0xFF010101}},
        {PngFile(2, 1, 16, kGray, key, {0, 0, 1, 0, 2}), CA_DibFormat_Bgra32, {0, 0xFF000000}},
        {PngFile(2, 1, 8, kRgb, Chunk("tRNS", {0, 1, 0, 2, 0, 3}), {0, 1, 2, 3, 1, 2, 4}),
         CA_DibFormat_Bgra32,
         {0x00010203, 0xFF010204}},
        {PngFile(3, 1, 8, kPalette, palette, {0, 0, 1, 9}),
         CA_DibFormat_Palette8,
         {0x80010203, 0xFF040506, 0xFF090909}},
    };
    for (const auto& [file, format, pixels] : cases) {
        const DibPtr dib = Decode(file);
        ASSERT_EQ(ToPicture(dib).pixels, pixels);
        EXPECT_EQ(dib->GetFormat(), format);
    }
}

TEST_F(Png, StoresBlackAsASetBitAndFillsTheSpareByte) {
    // The PNG bits 100 mean white, black, black. With black as a set bit they become 011, and the
    // five unused bits stay clear: 0x60.
    EXPECT_EQ(*Decode(PngFile(3, 1, 1, kGray, {}, {0, 0x80}))->GetBuffer(), 0x60);
    const DibPtr dib = Decode(PngFile(1, 1, 8, kRgb, {}, {0, 1, 2, 3}));
    EXPECT_THAT(Bytes(dib->GetBuffer(), dib->GetBuffer() + 4), ElementsAre(3, 2, 1, 255));
}

TEST_F(Png, TellsTheResolutionUntilItHasDecoded) {
    // pHYs counts pixels per metre: 2835 * 0.0254 = 72.009 and 11811 * 0.0254 = 299.9994, so the
    // result has to be rounded, not cut.
    FakeReader reader(
        PngFile(1, 1, 8, kGray, Chunk("pHYs", Join({Big32({2835, 11811}), {1}})), {0, 0}));
    EXPECT_EQ(DpiOf(reader.bytes, CA_ImageFormat_Png), std::pair(72, 300));
    const DecoderPtr decoder = NewDecoder(CA_ImageFormat_Png);
    ASSERT_TRUE(decoder->Open(&reader, 0));
    ASSERT_TRUE(DibPtr(decoder->Decode(nullptr, nullptr, nullptr)));
    std::pair dpi(-1, -1);
    decoder->GetDPI(&dpi.first, &dpi.second);
    EXPECT_EQ(dpi, std::pair(0, 0));
}

TEST_F(Png, ForgivesOnlyTheLastChecksum) {
    // IEND closes the file with 4 bytes each of length, type and checksum. Losing 1 or 4 bytes
    // harms only that checksum, losing 5 cuts into the type, and losing 16 takes all of IEND and
    // the checksum of IDAT.
    const Bytes file = PngFile(1, 1, 8, kGray, {}, {0, 7});
    for (const std::size_t missing : {1, 4})
        EXPECT_THAT(ToPicture(Decode(Truncated(file, missing))).pixels, ElementsAre(0xFF070707));
    for (const std::size_t missing : {5, 16}) {
        EXPECT_EQ(CaptureErrors([&] { EXPECT_FALSE(Decode(Truncated(file, missing))); }),
                  "libpng error: Read Error, Not Enough Buffer\n");
    }
    EXPECT_EQ(CaptureErrors([&] { EXPECT_FALSE(Decode(Patched(file, kBitDepthField, {4}))); }),
              "libpng error: IHDR: CRC error\n");
}

TEST_F(Png, RefusesAPictureBeyondTheLimit) {
    // At four bytes a pixel 16384 x 16384 is exactly 2^30 bytes, and one more row goes over. The
    // empty error text shows that libpng raised no error of its own.
    EXPECT_EQ(CaptureErrors([] { EXPECT_FALSE(Decode(PngFile(16384, 16385, 8, kRgb, {}, {0}))); }),
              "");
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Png, MakesNoBitmapForMorePixelsThanTheFileCanHold) {
    // This size is within the limit, but IDAT unpacks to a single byte, so the refusal has to come
    // before the bitmap is allocated.
    EXPECT_EQ(CaptureErrors([] { EXPECT_FALSE(Decode(PngFile(16384, 16384, 8, kRgb, {}, {0}))); }),
              "libpng error: Not enough image data\n");
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
    // Nothing packs better than zeros.
    EXPECT_TRUE(Decode(PngFile(4095, 2048, 8, kGray, {}, Bytes(4096 * 2048))));
}

TEST_F(Png, ReadsAndWritesSidesOfMoreThanAMillionPixels) {
    // One more than libpng accepts for a side unless its limits are raised.
    constexpr int kLongSide = 1'000'001;
    Bytes wide(kLongSide + 1);
    wide.back() = 200;
    const struct {
        int width;
        int height;
        Bytes rows;
    } cases[] = {{kLongSide, 1, wide}, {1, kLongSide, Bytes(2 * kLongSide)}};
    for (const auto& [width, height, rows] : cases) {
        const DibPtr dib = Decode(PngFile(width, height, 8, kGray, {}, rows));
        ASSERT_TRUE(dib);
        EXPECT_EQ(std::pair(dib->GetWidth(), dib->GetHeight()), std::pair(width, height));
        const DibPtr again = Decode(Encode(dib, CA_ImageFormat_Png));
        EXPECT_EQ(ToPicture(again), ToPicture(dib));
    }
}

TEST_F(Png, WritesWhatImageMagickReads) {
    const ColourType types[] = {kGray, kPalette, kGray, kPalette, kRgb, kRgb, kRgba};
    // bKGD holds a 16-bit sample for gray, an index for a palette and three samples for RGB.
    // Little16 writes 0xFF00 as 00 FF, which PNG reads as 255. Formats from the fifth on share the
    // last entry.
    const Bytes backgrounds[] = {{0, 1}, {0}, {0, 255}, {0}, Little16({0xFF00, 0xFF00, 0xFF00})};
    for (int i = 0; i < std::ssize(types); ++i) {
        SCOPED_TRACE(kAllDibFormats[i]);
        const DibPtr dib = MakeGradient(37, 11, kAllDibFormats[i]);
        const Bytes file = Encode(dib, CA_ImageFormat_Png);
        ASSERT_TRUE(LookAlike(MagickDecode(file, "png"), ToPicture(dib)));
        EXPECT_EQ(file[kColourTypeField], types[i]);
        EXPECT_TRUE(Contains(file, Chunk("bKGD", backgrounds[std::min(i, 4)])));
        EXPECT_FALSE(Contains(file, ToBytes("tRNS")));
    }
}

TEST_F(Png, WritesAlphasUpToTheLastEntryThatHasOne) {
    const DibPtr dib = MakeGradient(4, 4, CA_DibFormat_Palette8);
    // Entries 0 and 2 are opaque but must be listed, as tRNS goes by position. The list stops at
    // entry 3 because the rest are opaque.
    dib->SetPaletteEntry(1, 0x80000000);
    dib->SetPaletteEntry(3, 0);
    EXPECT_TRUE(Contains(Encode(dib, CA_ImageFormat_Png), Chunk("tRNS", {255, 0x80, 255, 0})));
}

}  // namespace
}  // namespace tessel::test
