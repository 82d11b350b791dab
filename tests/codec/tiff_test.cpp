/*
 * Checks the TIFF decoder and encoder against ImageMagick, libtiff's tools and PIL, and against
 * files built by hand. TiffFile lays out small little-endian files entry by entry, LibtiffFile
 * lets libtiff write unusual samples, and Magick supplies the ordinary kinds. Decoded bitmaps
 * become a Picture of 0xAARRGGBB pixels, compared exactly or within a tolerance, and their bitmap
 * format is checked apart. Encoded files go the other way, through RunOn to outside programs that
 * work in the fixture's folder. Several tests keep one decoder or encoder over many calls, because
 * its pages share state.
 */
#include <cmath>
#include <cstring>
#include <map>

#include <tiffio.h>

#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr auto kTiff = CA_ImageFormat_Tiff;
// The system's own, which has PIL.
const std::string kPython = "command -p python3";

// Tag numbers of the TIFF format. Tags is a map sorted by them, which puts the entries of a
// directory in the ascending order that TIFF requires.
enum Tag {
    kWidth = 256,
    kHeight = 257,
    kBits = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamples = 277,
    kStripBytes = 279,
    kTileWidth = 322,
    kTileHeight = 323,
    kTileOffsets = 324,
    kTileBytes = 325,
    kExtraSamples = 338,
    kJpegStream = 513,
    kJpegStreamBytes = 514,
};

using Tags = std::map<Tag, std::int64_t>;

// Pages of 2 x 1 pixels, unless their tags say otherwise, that all have the same data.
Bytes TiffFile(const Bytes& data, std::vector<Tags> pages) {
    // The data follow the 8-byte header and the first directory follows the data, so 6 bytes of
    // data put it at offset 14. Each entry is written as a single LONG, so a tag with several
    // values cannot be expressed here.
    constexpr int kHeaderBytes = 8;
    constexpr int kLongType = 4;
    Bytes file =
        Join({ToBytes("II"), Little16({42}), Little32({kHeaderBytes + std::ssize(data)}), data});
    for (Tags& tags : pages) {
        // insert() leaves keys alone that are already there, so a page's own tags win over these
        // defaults.
        tags.insert(
            {{kWidth, 2}, {kHeight, 1}, {kStripOffsets, kHeaderBytes}, {kStripBytes, data.size()}});
        file = Join({file, Little16({std::ssize(tags)})});
        for (const auto& [tag, value] : tags)
            file = Join({file, Little16({tag, kLongType}), Little32({1, value})});
        // The link is the last 4 bytes of a directory, so the next one starts 4 bytes past the
        // present end, and 0 ends the chain. A first page of 7 entries at offset 14 takes 2 + 7 *
        // 12 + 4 = 90 bytes and links to 104.
        file = Join({file, Little32({&tags == &pages.back() ? 0 : std::ssize(file) + 4})});
    }
    return file;
}

// A page of 2 x 1 pixels in one strip, written by libtiff with the fields that `tag` sets.
Bytes LibtiffFile(const TempDir& folder, const std::function<void(TIFF*)>& tag, const Bytes& data) {
    const std::string path = folder / "made.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    // The fields have to be set before the strip is written. A raw strip is stored as it is, so
    // `data` must already be compressed, if at all, and in this machine's byte order.
    tag(tiff);
    TIFFWriteRawStrip(tiff, 0, const_cast<std::uint8_t*>(data.data()), std::ssize(data));
    // Closing writes the directory, so the file is complete only after this.
    TIFFClose(tiff);
    return ReadFile(path);
}

Picture PageOf(ICA_ImageDecoder& decoder, int index) {
    return ToPicture(DibPtr(decoder.Decode(index)));
}

class Tiff : public CodecTest {
protected:
    // libtiff comments on every hand-made or damaged file.
    Tiff() { testing::internal::CaptureStderr(); }
    // GoogleTest allows one capture of stderr at a time, so this one must end before the next
    // test's constructor starts another.
    ~Tiff() override { testing::internal::GetCapturedStderr(); }

    // Runs a program of libtiff's on the file, which it finds as in.tif.
    std::string RunOn(const Bytes& file, const std::string& command) const {
        // Replaces the in.tif of an earlier call and leaves the new one behind, so a command may
        // change it in place for the caller to read back.
        WriteFile(folder / "in.tif", file);
        return folder.Run(command);
    }
};

TEST_F(Tiff, DecodesEveryKindThatImageMagickWrites) {
    const std::string gray = "-colorspace Gray -depth 8 ";
    const std::string translucent = "-alpha set -channel A -fx i/w +channel ";
    const std::string tiled = "-define tiff:tile-geometry=32x32 ";
    const std::string minIsWhite = "-define quantum:polarity=min-is-white ";
    // ImageMagick lets a later option replace an earlier one, so the case with a second -depth is
    // 16 bits deep. Bilevel pages come out as Palette1 and 8-bit gray or palette pages as
    // Palette8, but 16-bit gray and the 4-bit palette as Bgrx32.
    const std::pair<std::string, CA_DibFormat> cases[] = {
        {"-monochrome -depth 1 -compress Group4", CA_DibFormat_Palette1},
        {"-monochrome -depth 1 -define quantum:polarity=min-is-black", CA_DibFormat_Palette1},
        {gray + "-compress LZW", CA_DibFormat_Palette8},
        {gray + minIsWhite, CA_DibFormat_Palette8},
        {gray + tiled + "-compress Zip", CA_DibFormat_Palette8},
        {gray + "-depth 16", CA_DibFormat_Bgrx32},
        {"-treedepth 4 -colors 200 -type Palette -depth 8", CA_DibFormat_Palette8},
        {"-treedepth 4 -colors 9 -type Palette -depth 4", CA_DibFormat_Bgrx32},
        {"-compress RLE -define tiff:endian=msb", CA_DibFormat_Bgrx32},
        {"-compress JPEG", CA_DibFormat_Bgrx32},
        {translucent, CA_DibFormat_Bgra32},
        {translucent + tiled + "-interlace Plane", CA_DibFormat_Bgra32},
    };
    for (const auto& [options, format] : cases) {
        SCOPED_TRACE(options);
        const Bytes file = Magick("rose: " + options + " tiff:-");
        const DibPtr dib = Decode(file);
        ASSERT_TRUE(LookAlike(ToPicture(dib), MagickDecode(file, "tiff")));
        EXPECT_EQ(dib->GetFormat(), format);
    }
}

TEST_F(Tiff, GivesStraightColoursWhateverTheKindOfAlpha) {
    // ExtraSamples is 0 for unspecified, 1 for premultiplied and 2 for straight alpha.
    // Premultiplied colours are divided by their alpha: 0x40 * 255 / 0x80 = 127.5 becomes 0x80,
    // and 1 * 255 / 3 = 85 is 0x55. In an RGB page the unspecified kind counts as straight alpha.
    const std::pair<int, Picture> cases[] = {
        {0, {2, 1, {0x80402080, 0x03010203}}},
        {1, {2, 1, {0x808040FF, 0x0355AAFF}}},
        {2, {2, 1, {0x80402080, 0x03010203}}},
    };
    for (const auto& [kind, picture] : cases) {
        FakeReader reader(
            TiffFile({0x40, 0x20, 0x80, 0x80, 1, 2, 3, 3},
                     {{{kBits, 8}, {kPhotometric, 2}, {kSamples, 4}, {kExtraSamples, kind}}}));
        const DecoderPtr decoder = NewDecoder(kTiff);
        ASSERT_TRUE(decoder->Open(&reader, 0));
        // The second decode must start from the stored colours again, as dividing them by the
        // alpha twice would brighten them.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(ToPicture(DibPtr(decoder->Decode(nullptr, nullptr, nullptr))), picture);
    }
}

TEST_F(Tiff, GivesGrayWithAlphaAsTranslucentOnlyWhenTheSampleIsAlpha) {
    // Beside gray, unlike beside RGB, an unspecified sample is dropped and the page is opaque.
    // Premultiplied, 0x40 with alpha 0x80 gives 0x80, and 3 with alpha 3 gives full white.
    const std::tuple<int, Picture, CA_DibFormat> cases[] = {
        {0, {2, 1, {0xFF404040, 0xFF030303}}, CA_DibFormat_Bgrx32},
        {1, {2, 1, {0x80808080, 0x03FFFFFF}}, CA_DibFormat_Bgra32},
        {2, {2, 1, {0x80404040, 0x03030303}}, CA_DibFormat_Bgra32},
    };
    for (const auto& [kind, picture, format] : cases) {
        const DibPtr dib = Decode(
            TiffFile({0x40, 0x80, 3, 3},
                     {{{kBits, 8}, {kPhotometric, 1}, {kSamples, 2}, {kExtraSamples, kind}}}));
        ASSERT_EQ(ToPicture(dib), picture) << kind;
        EXPECT_EQ(dib->GetFormat(), format) << kind;
    }
}

TEST_F(Tiff, ReadsEveryDepthAndLayoutInStripsTilesAndPlanes) {
    const std::string gray = "-colorspace Gray ";
    const std::string tiled = "-define tiff:tile-geometry=16x16 ";
    const std::string planar = "-interlace Plane ";
    const std::string translucent = "-alpha set -channel A -fx i/w +channel ";
    const std::string floats = "-define quantum:format=floating-point ";
    // The rose picture is 70 x 46 pixels, so with tiles of 16 x 16 the last column of tiles has 6
    // used pixels across and the last row 14 down; the padding beyond must not reach the bitmap.
    // None of these kinds gives a palette format, not even 2-bit gray.
    const std::pair<std::string, CA_DibFormat> cases[] = {
        {gray + "-depth 2 -compress None " + tiled, CA_DibFormat_Bgrx32},
        {gray + "-depth 6", CA_DibFormat_Bgrx32},
        {gray + "-depth 10 -compress Zip " + tiled, CA_DibFormat_Bgrx32},
        {gray + "-depth 12 -compress LZW", CA_DibFormat_Bgrx32},
        {gray + "-depth 14", CA_DibFormat_Bgrx32},
        {gray + "-depth 16 -compress None " + tiled, CA_DibFormat_Bgrx32},
        {gray + "-depth 32", CA_DibFormat_Bgrx32},
        {gray + "-depth 8 " + translucent + planar, CA_DibFormat_Bgra32},
        {"-depth 8 -compress None " + tiled, CA_DibFormat_Bgrx32},
        {"-depth 8 -compress None " + tiled + planar, CA_DibFormat_Bgrx32},
        {"-colorspace YCbCr -compress None " + tiled, CA_DibFormat_Bgrx32},
        {"-depth 2 " + planar, CA_DibFormat_Bgrx32},
        {"-depth 4 -compress None " + tiled, CA_DibFormat_Bgrx32},
        {"-depth 10", CA_DibFormat_Bgrx32},
        {"-depth 12 -compress Zip " + planar + tiled, CA_DibFormat_Bgrx32},
        {"-depth 14 " + translucent, CA_DibFormat_Bgra32},
        {"-depth 16 -compress None " + tiled + translucent, CA_DibFormat_Bgra32},
        {"-depth 32 " + planar, CA_DibFormat_Bgrx32},
        {"-depth 32 " + floats + translucent + planar, CA_DibFormat_Bgra32},
        {gray + "-depth 32 " + floats + tiled, CA_DibFormat_Bgrx32},
    };
    for (const auto& [options, format] : cases) {
        SCOPED_TRACE(options);
        // Writing floats, ImageMagick complains of a tag that it sets, and fails, yet the file is
        // whole.
        folder.Try("convert rose: " + options + " made.tif");
        const Bytes file = ReadFile(folder / "made.tif");
        const DibPtr dib = Decode(file);
        ASSERT_TRUE(LookAlike(ToPicture(dib), MagickDecode(file, "tiff"), 1));
        EXPECT_EQ(dib->GetFormat(), format);
    }
}

TEST_F(Tiff, ScalesEachDepthToEightBitsByRounding) {
    // Gives the bytes of the values in this machine's order, which is the one libtiff writes by
    // default. The values of one call must share a type, or the braced list does not compile.
    const auto bytesOf = [](auto... values) {
        Bytes bytes;
        for (const auto value : {values...}) {
            const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
            bytes.insert(bytes.end(), first, first + sizeof value);
        }
        return bytes;
    };
    const auto gray = [&](int bits, int format, int photometric) {
        // Copies the parameters, because the returned function runs long after they are gone.
        return [=](TIFF* tiff) {
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        };
    };
    const float nan = std::nanf("");
    // Integer samples scale by 255 / (2^bits - 1) and round. The 12-bit data 80 27 FF hold 0x802
    // and 0x7FF, which scale to 127.66 and 127.47, so to 0x80 and 0x7F. Min-is-white then turns
    // the result over: 0x80000000 scales to 128 and ends as 0x7F. Floats are held between 0 and 1,
    // so 2.0 is white, 0.502 gives 128.01, and NaN counts as black.
    const struct {
        const char* name;
        std::function<void(TIFF*)> tag;
        Bytes data;
        Picture picture;
    } cases[] = {
        // 0x808080 and 0x7F7F7F lie on either side of the middle.
        {"24 bits",
         gray(24, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK),
         {0x80, 0x80, 0x80, 0x7F, 0x7F, 0x7F},
         {2, 1, {0xFF808080, 0xFF7F7F7F}}},
        {"32 bits, min-is-white",
         gray(32, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE),
         bytesOf(0xFFFFFFFFU, 0x80000000U),
         {2, 1, {kBlack, 0xFF7F7F7F}}},
        {"12 bits",
         gray(12, SAMPLEFORMAT_UINT, 1),
         {0x80, 0x27, 0xFF},
         {2, 1, {0xFF808080, 0xFF7F7F7F}}},
        {"floats beyond 0 and 1",
         gray(32, SAMPLEFORMAT_IEEEFP, 1),
         bytesOf(-0.5F, 2.0F),
         {2, 1, {kBlack, kWhite}}},
        {"a float between and NaN",
         gray(32, SAMPLEFORMAT_IEEEFP, 1),
         bytesOf(0.502F, nan),
         {2, 1, {0xFF808080, kBlack}}},
        {"16-bit palette",
         [](TIFF* tiff) {
             std::vector<std::uint16_t> red(1 << 16), green(1 << 16), blue(1 << 16);
             // Colour map entries give their high byte and are not rounded as samples are: 0x01FF
             // is expected as 1, where rounding 511 / 257 would give 2.
             red[0x1234] = 0xFF00;
             green[0xFEDC] = 0x8000;
             blue[0xFEDC] = 0x01FF;
             // This has to come before the colour map, since libtiff takes the length of the three
             // arrays, 2^16 entries each, from the depth.
             TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
             TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
             TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
         },
         bytesOf(std::uint16_t{0x1234}, std::uint16_t{0xFEDC}),
         {2, 1, {0xFFFF0000, 0xFF008001}}},
    };
    for (const auto& [name, tag, data, picture] : cases)
        EXPECT_EQ(ToPicture(Decode(LibtiffFile(folder, tag, data))), picture) << name;
}

TEST_F(Tiff, ReadsAPageOfManySamplesAPixelWithinTheMemoryOfItsPicture) {
    constexpr int kSide = 64;
    constexpr int kSamples = 4000;
    const std::string path = folder / "many.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kSamples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kSide);
    // 64 x 64 pixels of 4000 one-bit samples make 2,048,000 bytes. They are all zero, which
    // min-is-white shows as white and Deflate packs tightly.
    std::vector<std::uint8_t> strip(kSide * kSide * kSamples / 8);
    TIFFWriteEncodedStrip(tiff, 0, strip.data(), std::ssize(strip));
    TIFFClose(tiff);

    const DibPtr dib = Decode(ReadFile(path));
    ASSERT_TRUE(dib);
    EXPECT_EQ(ToPicture(dib), (Picture{kSide, kSide, std::vector(kSide * kSide, kWhite)}));
    // A quarter of the strip is 512,000 bytes, so unpacking the strip in one piece would exceed
    // it, while the picture needs only 64 * 64 * 4 = 16,384.
    EXPECT_LT(memory.LargestRequestSize(), strip.size() / 4);
}

TEST_F(Tiff, ConvertsDeepInksAsItConvertsEightBitOnes) {
    const Bytes shallow = Magick("rose: -colorspace CMYK -depth 8 tiff:-");
    WriteFile(folder / "inks.tif", shallow);
    for (const std::string options : {"", "-interlace Plane -define tiff:tile-geometry=32x32"}) {
        const Bytes deep = Magick("inks.tif -depth 16 " + options + " tiff:-");
        // Widening 8 bits to 16 loses nothing, so the deep inks must give exactly the same
        // colours, whatever the layout.
        EXPECT_EQ(ToPicture(Decode(deep)), ToPicture(Decode(shallow))) << options;
    }
}

TEST_F(Tiff, TurnsEveryOrientationUprightWithoutLosingAPixel) {
    // Indexed by orientation - 1, these are the turns that bring the stored pixels upright.
    // Orientation 6 takes the sixth, a quarter turn clockwise. Those from 5 to 8 also swap width
    // and height.
    const char* const turns[] = {"",           "-flop",      "-rotate 180", "-flip",
                                 "-transpose", "-rotate 90", "-transverse", "-rotate 270"};
    for (const std::string options :
         {"-monochrome -depth 1", "-treedepth 4 -colors 99 -type Palette -depth 8",
          "-define tiff:tile-geometry=32x32"}) {
        const Bytes plain = Magick("rose: " + options + " tiff:-");
        for (int orientation = 1; orientation <= 8; ++orientation) {
            // 274 is the Orientation tag. tiffset changes the tag and not the pixels, so
            // ImageMagick can make the reference by turning `plain` itself.
            RunOn(plain, "tiffset -s 274 " + std::to_string(orientation) + " in.tif");
            EXPECT_TRUE(LookAlike(ToPicture(Decode(ReadFile(folder / "in.tif"))),
                                  MagickDecode(plain, "tiff", turns[orientation - 1])))
                << options << ", orientation " << orientation;
        }
    }
}

TEST_F(Tiff, TellsTheResolutionInDotsPerInch) {
    const auto dpi = [&](const std::string& units) {
        return DpiOf(Magick("rose: -units " + units + " -density 118.5x59.4 tiff:-"), kTiff);
    };
    // Each value is rounded after its conversion to inches: 118.5 gives 119 and 59.4 gives 59,
    // while per centimetre 118.5 * 2.54 = 300.99 gives 301 and 59.4 * 2.54 = 150.88 gives 151.
    EXPECT_EQ(dpi("PixelsPerInch"), std::pair(119, 59));
    EXPECT_EQ(dpi("PixelsPerCentimeter"), std::pair(301, 151));
    EXPECT_EQ(DpiOf(TiffFile({0}, {{}}), kTiff), std::pair(0, 0));
}

TEST_F(Tiff, DecodesPagesInAnyOrderEachWithItsOwnDefaults) {
    const Picture colour = {2, 1, {0xFF800102, 0xFF030405}};
    const Picture bilevel = {3, 1, {kBlack, kWhite, kWhite}};
    // All three pages share the six bytes. Page 0 reads them as two RGB pixels. Page 1 sets only
    // its width, so it has one bit a pixel, and the leading bits 100 of 0x80 are expected as
    // black, white, white. Page 2 is damaged, having no samples at all.
    const Bytes file =
        TiffFile({0x80, 1, 2, 3, 4, 5}, {{{kBits, 8}, {kPhotometric, 2}, {kSamples, 3}},
                                         {{kWidth, 3}},
                                         {{kWidth, 500}, {kSamples, 0}}});
    // The five bytes in front show that offsets count from where the reader stands at Open, not
    // from the start of the stream.
    FakeReader reader(Join({Bytes(5), file}));
    reader.SetPosition(5);
    const DecoderPtr decoder = NewDecoder(kTiff);
    ASSERT_TRUE(decoder->Open(&reader, 0));
    EXPECT_EQ(decoder->GetImageCount(), 3);
    // Page 1 is read both before and after the colour page, so a depth or sample count left over
    // from that page would show.
    EXPECT_EQ(PageOf(*decoder, 1), bilevel);
    EXPECT_EQ(PageOf(*decoder, 0), colour);
    EXPECT_EQ(PageOf(*decoder, 1), bilevel);

    // A damaged or missing page leaves the current one as it was.
    for (const int page : {2, 3, 65536}) {
        // Page 3 is just past the end, and 65536 would turn into page 0 if it were cut to 16 bits.
        EXPECT_FALSE(decoder->Decode(page));
        // A width of 500 would mean that the tags of page 2 had replaced those of page 1.
        EXPECT_EQ(decoder->GetWidth(), 3);
        EXPECT_EQ(ToPicture(DibPtr(decoder->Decode(nullptr, nullptr, nullptr))), bilevel);
    }
}

TEST_F(Tiff, RefusesPagesWhoseDataAreNotThere) {
    // Each page has the same 32 bytes of data, whatever its tags claim. 32768 x 32768 pixels of
    // one byte take 2^30 bytes, and so do 16384 x 16384 of four, so a decoder that believed the
    // tags would make one huge request.
    const std::pair<const char*, Tags> cases[] = {
        {"a short strip", {{kBits, 8}, {kHeight, 900}}},
        {"a damaged colour strip",
         {{kBits, 8}, {kSamples, 3}, {kPhotometric, 2}, {kCompression, 8}}},
        {"a damaged tile", {{kBits, 8}, {kCompression, 8}, {kTileWidth, 16}, {kTileHeight, 16}}},
        {"enormous tiles", {{kBits, 8}, {kTileWidth, 30000}, {kTileHeight, 30000}}},
        {"beyond the bitmap limit", {{kBits, 8}, {kWidth, 40000}, {kHeight, 40000}}},
        {"a gigabyte of gray", {{kBits, 8}, {kWidth, 32768}, {kHeight, 32768}}},
        {"a gigabyte of deep gray", {{kBits, 4}, {kWidth, 16384}, {kHeight, 16384}}},
        {"a gigabyte of gray in Deflate",
         {{kBits, 8}, {kCompression, 8}, {kWidth, 32768}, {kHeight, 32768}}},
        {"a bilevel gigabit in Group 4", {{kCompression, 4}, {kWidth, 32768}, {kHeight, 32768}}},
        {"a gigabyte of deep gray in Deflate",
         {{kBits, 4}, {kCompression, 8}, {kWidth, 16384}, {kHeight, 16384}}},
        {"a gigabyte of YCbCr",
         {{kSamples, 3}, {kPhotometric, 6}, {kWidth, 16384}, {kHeight, 16384}}},
        {"a gigabyte of YCbCr in JPEG",
         {{kSamples, 3}, {kPhotometric, 6}, {kCompression, 7}, {kWidth, 16384}, {kHeight, 16384}}},
        {"a gigabyte of YCbCr in old-style JPEG without tables",
         {{kBits, 8},
          {kSamples, 3},
          {kPhotometric, 6},
          {kCompression, 6},
          {kWidth, 16384},
          {kHeight, 16383}}},
        {"large tiles in an unknown compression",
         {{kBits, 8}, {kCompression, 2049}, {kTileWidth, 4096}, {kTileHeight, 4096}}},
        {"many samples in an unknown compression",
         {{kBits, 8}, {kSamples, 1600}, {kWidth, 2561}, {kCompression, 18761}}},
        {"large tiles that do not decode",
         {{kBits, 8}, {kCompression, 8}, {kTileWidth, 4096}, {kTileHeight, 4096}}},
        {"a gigabyte of packed tiles",
         {{kBits, 4}, {kWidth, 16384}, {kHeight, 16384}, {kTileWidth, 16384}, {kTileHeight, 16}}},
    };
    for (const auto& [name, tags] : cases) {
        // Bytes of 1 are no zlib stream, whose first byte has 8 in its low four bits, so the
        // Deflate cases break as soon as they are unpacked.
        const Bytes file = TiffFile(Bytes(32, 1), {tags});
        // The size can be told for each page, so it is Decode that refuses it and not the reading
        // of its directory.
        EXPECT_NE(SizeOf(file, kTiff), kRefused) << name;
        EXPECT_FALSE(Decode(file)) << name;
    }
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Tiff, DecodesBilevelTilesAsTheStripsTheyWereMadeFrom) {
    constexpr int kColumns = 100;
    constexpr int kRows = 77;
    // PIL gives one gray byte a pixel in row order, so this picture does not depend on the decoder
    // under test.
    const auto oracle = [&](const Bytes& file) {
        WriteFile(folder / "oracle.tif", file);
        const std::string gray = folder.Run(
            kPython +
            " -c 'import sys; from PIL import Image; "
            "sys.stdout.buffer.write(Image.open(\"oracle.tif\").convert(\"L\").tobytes())'");
        Picture picture{kColumns, kRows, {}};
        // As a plain char, which may be signed, a level of 255 could turn into -1.
        for (const unsigned char level : gray)
            picture.pixels.push_back(MakeGray(level));
        return picture;
    };
    // A row of 100 pixels takes 13 bytes, 1001 for the 77 rows. The last 4 bits of each row are
    // random as well and must not show.
    const Bytes bits = RandomBytes((kColumns + 7) / 8 * kRows);
    for (const int photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
        const std::string path = folder / "strips.tif";
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kColumns);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kRows);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        // 77 rows make nine strips of 8 and a last one of 5.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
        for (int y = 0; y < kRows; ++y)
            TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(&bits[y * ((kColumns + 7) / 8)]), y);
        TIFFClose(tiff);
        const Bytes strips = ReadFile(path);
        const Picture expected = ToPicture(Decode(strips));
        // Once PIL agrees on the strips, `expected` can serve as the reference for the tiles.
        ASSERT_EQ(expected, oracle(strips));

        // With 16 x 16 the last tile across has 4 used columns and the last one down 13 used rows.
        // 32 x 48 is not square, and 256 x 256 is larger than the whole picture.
        for (const std::string tiles : {"-w 16 -l 16", "-w 32 -l 48", "-w 256 -l 256"}) {
            for (const std::string compression : {"none", "lzw", "g4"}) {
                SCOPED_TRACE(std::to_string(photometric) + " " + tiles + " " + compression);
                RunOn(strips, "tiffcp -t " + tiles + " -c " + compression + " in.tif tiles.tif");
                const Bytes file = ReadFile(folder / "tiles.tif");
                const DibPtr dib = Decode(file);
                ASSERT_TRUE(dib);
                EXPECT_EQ(dib->GetFormat(), CA_DibFormat_Palette1);
                EXPECT_EQ(ToPicture(dib), expected);
                // Tells a picture that tiffcp has changed from one that the decoder gets wrong.
                EXPECT_EQ(oracle(file), expected);
            }
        }
    }
}

TEST_F(Tiff, PlacesBilevelTilesThatEndInsideAByte) {
    // Two tiles of 12 x 1 pixels, which TIFF does not allow but libtiff reads.
    constexpr int kLong = 4;
    // A row of 12 pixels takes 2 bytes, so the tiles are A5 F0 and 3C FF. The picture uses 12 bits
    // of the first, 1010 0101 1111, and 8 of the second, 0011 1100, which begin in the middle of a
    // byte of the bitmap. The final FF lies beyond column 20 and must not show.
    const Bytes tiles = {0xA5, 0xF0, 0x3C, 0xFF};
    const std::pair<int, std::int64_t> tags[] = {
        {kWidth, 20},      {kHeight, 1},     {kBits, 1},      {kCompression, 1},
        {kPhotometric, 1}, {kTileWidth, 12}, {kTileHeight, 1}};
    // The tiles are at 8, their two offsets at 12, their two sizes at 20 and the directory at 28.
    // The directory counts two entries more than `tags` has, for the arrays added below.
    Bytes file = Join({ToBytes("II"), Little16({42}), Little32({28}), tiles, Little32({8, 10}),
                       Little32({2, 2}), Little16({std::ssize(tags) + 2})});
    for (const auto& [tag, value] : tags)
        file = Join({file, Little16({tag, kLong}), Little32({1, value})});
    // Two LONGs do not fit into an entry, so these hold the places of the arrays, 12 and 20. They
    // come last because their tags are the highest, and the closing 0 says that no page follows.
    file = Join({file, Little16({kTileOffsets, kLong}), Little32({2, 12}),
                 Little16({kTileBytes, kLong}), Little32({2, 20, 0})});

    Picture expected{20, 1, {}};
    for (const char bit : std::string("10100101111100111100"))
        expected.pixels.push_back(bit == '1' ? kWhite : kBlack);
    EXPECT_EQ(ToPicture(Decode(file)), expected);
}

TEST_F(Tiff, DecodesLargeGrayPagesThatHaveShownTheirFirstRows) {
    // At 2400 x 2000 this is 4,800,000 pixels. Large pages without their data are refused above,
    // but these are complete and must decode to the last row, in strips as well as in tiles.
    const std::string gray = "rose: -resize 2400x2000! -colorspace Gray -depth 8 -compress LZW ";
    for (const std::string options : {"", "-define tiff:tile-geometry=256x256"}) {
        const Bytes file = Magick(gray + options + " tiff:-");
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file)), MagickDecode(file, "tiff"))) << options;
    }
}

TEST_F(Tiff, DecodesALargeOldStyleJpegPageThatHasShownItsFirstRows) {
    constexpr int kColumns = 2048;
    constexpr int kRows = 1024;
    const Bytes jpeg = Magick("rose: -resize " + std::to_string(kColumns) + "x" +
                              std::to_string(kRows) + "! -sampling-factor 2x2 jpg:-");
    // The tables and the frame go in a stream of their own, the coded data in the strip.
    std::size_t header = 2;
    // Walks the segments from just after the 2-byte start marker. Each has a marker of 2 bytes and
    // a length that counts itself but not the marker, so a first segment of length 16 moves
    // `header` from 2 to 20. The walk ends at 0xDA, the start of the scan.
    while (jpeg.at(header + 1) != 0xDA)
        header += 2 + (jpeg.at(header + 2) << 8 | jpeg.at(header + 3));
    // Steps over the scan's own header too, which leaves `header` at the first coded byte.
    header += 2 + (jpeg.at(header + 2) << 8 | jpeg.at(header + 3));
    // TiffFile puts the JPEG at offset 8, and one copy serves both parts: the stream is its first
    // `header` bytes and the strip is the rest. The strip tags given here keep out the defaults,
    // which would cover all of the data.
    const Bytes file = TiffFile(jpeg, {{{kWidth, kColumns},
                                        {kHeight, kRows},
                                        {kBits, 8},
                                        {kSamples, 3},
                                        {kPhotometric, 6},
                                        {kCompression, 6},
                                        {kJpegStream, 8},
                                        {kJpegStreamBytes, header},
                                        {kStripOffsets, 8 + header},
                                        {kStripBytes, jpeg.size() - header}}});
    EXPECT_TRUE(LookAlike(ToPicture(Decode(file)), MagickDecode(jpeg, "jpeg"), 8));
}

TEST_F(Tiff, EncodesEachKindOfBitmapInItsOwnWay) {
    // Sets an even gray palette, from black to white or, if reversed, from white to black. The
    // division by `last` needs a palette of at least two entries; with Palette1 they are 0 and
    // 255.
    const auto ramp = [](CA_DibFormat format, bool reversed) {
        DibPtr dib = MakeGradient(61, 43, format);
        const int last = dib->GetPaletteSize() - 1;
        for (int i = 0; i <= last; ++i)
            dib->SetPaletteEntry(reversed ? last - i : i, MakeGray(i * 255 / last));
        return dib;
    };
    const auto gradient = [](CA_DibFormat format) { return MakeGradient(61, 43, format); };
    // One-bit bitmaps are written in Group 4. An 8-bit palette that is a gray ramp goes out as
    // JPEG, and its direction decides between min-is-black and min-is-white. The gradient's own
    // palette is not such a ramp and needs its indices intact, so it goes out as LZW with a colour
    // map.
    const struct {
        DibPtr dib;
        std::string compression;
        std::string detail;
    } cases[] = {
        {gradient(CA_DibFormat_Mask1), "CCITT Group 4", "min-is-black"},
        {ramp(CA_DibFormat_Palette1, true), "CCITT Group 4", "min-is-white"},
        {gradient(CA_DibFormat_Mask8), "JPEG", "min-is-black"},
        {ramp(CA_DibFormat_Palette8, false), "JPEG", "min-is-black"},
        {ramp(CA_DibFormat_Palette8, true), "JPEG", "min-is-white"},
        {gradient(CA_DibFormat_Palette8), "LZW", "255:   255   159     0"},
        {gradient(CA_DibFormat_Bgr24), "JPEG", "RGB color"},
        {gradient(CA_DibFormat_Bgrx32), "JPEG", "Extra Samples: 1<unspecified>"},
        {gradient(CA_DibFormat_Bgra32), "JPEG", "Extra Samples: 1<unassoc-alpha>"},
    };
    for (const auto& [dib, compression, detail] : cases) {
        SCOPED_TRACE(detail);
        const Bytes file = Encode(dib, kTiff, 95);
        EXPECT_THAT(std::span(file).first(2), ElementsAre('M', 'M'));
        // The bitmaps have 43 rows, so each page is a single strip.
        EXPECT_THAT(RunOn(file, "tiffinfo -c in.tif"),
                    AllOf(HasSubstr("Scheme: " + compression), HasSubstr(detail),
                          HasSubstr("Rows/Strip: 43")));
        const int tolerance = compression == "JPEG" ? 4 : 0;
        // ImageMagick premultiplies the colours of a page that is compressed as JPEG.
        RunOn(file, "tiffcp -c none in.tif plain.tif");
        const Bytes plain = dib->HasAlpha() ? ReadFile(folder / "plain.tif") : file;
        EXPECT_TRUE(LookAlike(MagickDecode(plain, "tiff"), ToPicture(dib), tolerance));
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file)), ToPicture(dib), tolerance));
    }
    const DibPtr colour = gradient(CA_DibFormat_Bgr24);
    // Shows that the quality reaches the JPEG data inside the TIFF.
    EXPECT_LT(Encode(colour, kTiff, 10).size(), Encode(colour, kTiff, 95).size());
}

TEST_F(Tiff, WritesPagesFromTheWritersPositionOn) {
    const DibPtr pages[] = {MakeGradient(9, 5, CA_DibFormat_Mask1),
                            MakeGradient(7, 3, CA_DibFormat_Palette8)};
    // Bgr24 goes out as JPEG, and libjpeg takes at most 65500 pixels a side, so this page has to
    // fail.
    const DibPtr tooWide = MakeDib(65501, 1, CA_DibFormat_Bgr24);
    const WriterPtr writer(ICA_StreamWriter::CreateMemoryStreamWriter());
    writer->WriteBlock("abc", 3);
    const EncoderPtr encoder = NewEncoder(kTiff);
    // A refused Begin must leave the encoder ready for a real one.
    EXPECT_FALSE(encoder->Begin(nullptr));
    ASSERT_TRUE(encoder->Begin(writer.get()));
    EXPECT_TRUE(encoder->Encode(pages[0].get()));
    // Neither failed page may end the file or leave a trace in it: the next good page has to
    // follow the first directly.
    EXPECT_FALSE(encoder->Encode(nullptr));
    EXPECT_FALSE(encoder->Encode(tooWide.get()));
    EXPECT_TRUE(encoder->Encode(pages[1].get()));
    EXPECT_TRUE(encoder->End());
    // After End there is no file to add a page to, yet a second End still succeeds.
    EXPECT_FALSE(encoder->Encode(pages[0].get()));
    EXPECT_TRUE(encoder->End());
    EXPECT_EQ(writer->GetPosition(), writer->GetSize());

    const Bytes written = ReadAll(*DetachToReader(*writer));
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), ToBytes("abc"));
    // Without the first three bytes this is a readable file only if its offsets count from the
    // writer's position at Begin.
    EXPECT_EQ(RunOn({written.begin() + 3, written.end()}, "identify -format '%wx%h ' in.tif"),
              "9x5 7x3 ");
}

TEST_F(Tiff, ReportsAFailedWriteFromItsPageAndFromTheEnd) {
    const DibPtr page = MakeGradient(7, 3, CA_DibFormat_Palette8);
    SweepWriteFailures([&](FakeWriter& writer) {
        const EncoderPtr encoder = NewEncoder(kTiff);
        if (!encoder->Begin(&writer))
            return false;
        for (int i = 0; i < 2; ++i) {
            const bool added = encoder->Encode(page.get());
            // A page reports a failure that struck while it was written, and a page after that
            // must fail too, but none may fail before.
            EXPECT_NE(added, writer.writes.HasStruck());
        }
        // End gives the verdict on the whole file, so it must fail if a write of an earlier page
        // did.
        return encoder->End() != 0;
    });
}

TEST_F(Tiff, LetsGoOfAFileThatWasNeverEnded) {
    const EncoderPtr encoder = NewEncoder(kTiff);
    for (int round = 0; round < 2; ++round) {
        // This writer is destroyed at the end of the round with its file unfinished, while the
        // encoder lives on. Neither the next Begin nor the encoder's destructor may touch it after
        // that.
        const auto writer = std::make_unique<FakeWriter>();
        EXPECT_TRUE(encoder->Begin(writer.get()));
        EXPECT_TRUE(encoder->Encode(MakeGradient(4, 4, CA_DibFormat_Bgr24).get()));
    }
}

}  // namespace
}  // namespace tessel::test
