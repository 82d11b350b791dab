/*
 * Builds icon files of one image and checks how the decoder combines the directory, the image
 * header, the pixels and the mask. IcoFile writes the directory, and ImageHeader the start of the
 * bitmap inside; tests let the two disagree to show which one counts. RedIcon is the valid file
 * that others patch at a single field. Transparency comes from the alpha of a 32-bit image or else
 * from the mask, whose bits are 1 where a pixel is clear.
 */
#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using Ico = CodecTest;
using testing::ElementsAre;

// The directory takes 6 bytes and its entry 16. The size of the image stands 8 bytes into the
// entry and the offset 12, hence 14 and 18.
constexpr std::size_t kImageSizeField = 14;
constexpr std::size_t kImageOffsetField = 18;
constexpr std::uint32_t kRed = 0xFFFF0000;

Bytes IcoFile(std::uint8_t width, std::uint8_t height, int bits, const Bytes& image) {
    return Join({Little16({0, 1, 1}),
                 {width, height, 0, 0},
                 Little16({1, bits}),
                 Little32({std::ssize(image), 22}),
                 image});
}

Bytes ImageHeader(int width, int height, int bits, int colours) {
    // The height is doubled because an icon counts the rows of the mask along with those of the
    // picture.
    return Join({Little32({40, width, 2 * height}), Little16({0, bits}),
                 Little32({0, 0, 0, 0, colours, 0})});
}

// Red all over, with a mask on the top left and the bottom right pixel. Only the directory tells
// its size and its depth.
Bytes RedIcon(std::size_t maskBytes = 8) {
    // Rows run from the bottom up and each is padded to four bytes. So 0x40 clears the right pixel
    // of the bottom row, and 0x80 the left pixel of the top row.
    Bytes mask = Little32({0x40, 0x80});
    mask.resize(maskBytes);
    // The header claims 9 x 9 pixels of 0 bits, which the 2 x 2 pixels of 4 bits in the directory
    // must override. One palette entry is followed by two rows of zeros, all pointing to red.
    return IcoFile(2, 2, 4, Join({ImageHeader(9, 9, 0, 1), Little32({kRed, 0, 0}), mask}));
}

TEST_F(Ico, DecodesWhatImageMagickWrites) {
    // A ramp of alpha that never falls below 0.2, so outside the region cleared later LookAlike
    // still compares the colours.
    const std::string soft = "-alpha set -channel A -fx 'max(i/w,0.2)' +channel";
    for (const std::string options :
         {"-monochrome", "-colors 12", "-colors 100", "", soft.c_str()}) {
        SCOPED_TRACE(options);
        const Bytes file = Magick("rose: -resize 37x19! " + options +
                                  " -alpha set -region 9x5+3+2 -alpha transparent +region"
                                  " \\( rose: -resize 8x8 \\) ico:-");
        // The second image of 8 x 8 must not be the one that is chosen.
        EXPECT_EQ(SizeOf(file, CA_ImageFormat_Ico), std::pair(37, 19));
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file)), MagickDecode(file, "ico")));
    }
}

TEST_F(Ico, TakesTheAlphaOfA32BitImageUnlessAllOfItIsZero) {
    const struct {
        std::vector<std::int64_t> pixels;
        std::int64_t mask;
        std::vector<std::uint32_t> colours;
    } cases[] = {
        {{0x00FF0000, 0x00FF0000}, 0x80, {0, kRed}},
        {{0x80FF0000, 0xFFFF0000}, 0x40, {0x80FF0000, kRed}},
        {{0x00FF0000, 0x01FF0000}, 0xC0, {0x00FF0000, 0x01FF0000}},
    };
    // In the first case all alpha is zero, so the mask 0x80 clears the left pixel and the right
    // one turns opaque. In the last an alpha of 1 in one pixel is enough to ignore the mask and
    // keep the zero of the other.
    for (const auto& [pixels, mask, colours] : cases) {
        const Bytes rows = Join({Little32({pixels[0], pixels[1]}), Little32({mask})});
        const DibPtr dib = Decode(IcoFile(2, 1, 32, Join({ImageHeader(2, 1, 32, 0), rows})));
        EXPECT_EQ(ToPicture(dib).pixels, colours);
        EXPECT_EQ(dib->GetFormat(), CA_DibFormat_Bgra32);
    }
}

TEST_F(Ico, CountsOffsetsFromThePosition) {
    const DibPtr translucent = MakeGradient(5, 4, CA_DibFormat_Bgra32);
    const std::pair<Bytes, Picture> cases[] = {
        {RedIcon(), {2, 2, {0, kRed, kRed, 0}}},
        {IcoFile(1, 1, 32, Encode(translucent, CA_ImageFormat_Png)), ToPicture(translucent)},
    };
    for (const auto& [file, picture] : cases) {
        // The directory says 22, yet the image lies at 1022 in the stream.
        FakeReader reader(Join({Bytes(1000), file}));
        reader.SetPosition(1000);
        EXPECT_EQ(ToPicture(DibPtr(CA_LoadBitmapFromStream(&reader))), picture);
    }
}

TEST_F(Ico, StaysOpaqueWithoutAWholeMask) {
    // What follows an image that has no mask is not taken for one.
    for (const Bytes& file : {Join({RedIcon(0), Bytes(8, 0xFF)}), RedIcon(7)}) {
        const DibPtr dib = Decode(file);
        // Stops the test if decoding failed, before the bitmap is used below.
        ASSERT_THAT(ToPicture(dib).pixels, ElementsAre(kRed, kRed, kRed, kRed));
        EXPECT_EQ(dib->GetFormat(), CA_DibFormat_Palette8);
    }
}

TEST_F(Ico, FindsTheMaskBehindRuns) {
    // Offset 16 is the compression field, and 1 stands for runs of 8-bit pixels.
    const Bytes header = Patched(ImageHeader(2, 1, 8, 1), 16, Little32({1}));
    // {2, 0} is a run of two pixels of index 0 and {0, 1} ends the picture; the mask starts right
    // behind it.
    const Bytes image = Join({header, Little32({kRed}), {2, 0, 0, 1}, Little32({0x40})});
    EXPECT_THAT(ToPicture(Decode(IcoFile(2, 1, 8, image))).pixels, ElementsAre(kRed, 0));
}

TEST_F(Ico, TakesASideOf256FromTheImage) {
    // A row of 256 pixels at 1 bit takes 32 bytes. The same zeros serve as pixels, all of the
    // first colour, and as a mask that clears nothing.
    const Bytes rows(256 * 32);
    const Bytes file =
        IcoFile(0, 0, 1, Join({ImageHeader(256, 256, 1, 0), Little32({kRed, 0}), rows, rows}));
    // A byte cannot hold 256, so the directory says 0. The decoder passes that on when asked for
    // the size, and only decoding looks into the image.
    EXPECT_EQ(SizeOf(file, CA_ImageFormat_Ico), std::pair(0, 0));
    EXPECT_EQ(ToPicture(Decode(file)), (Picture{256, 256, std::vector(256 * 256, kRed)}));
}

TEST_F(Ico, RefusesAnImplausibleDirectory) {
    // Each change spoils one byte of a valid file: the reserved field, the type, the reserved byte
    // of the entry, the planes, the depth, and a size below the 40 bytes of the header.
    const std::pair<std::size_t, std::uint8_t> changes[] = {
        {0, 1}, {2, 2}, {9, 1}, {10, 2}, {12, 33}, {kImageSizeField, 39}};
    for (const auto& [offset, value] : changes)
        EXPECT_EQ(SizeOf(Patched(RedIcon(), offset, {value}), CA_ImageFormat_Ico), kRefused);
}

TEST_F(Ico, BelievesNoSizeThatTheFileCannotHold) {
    EXPECT_FALSE(Decode(Patched(RedIcon(), kImageSizeField, Little32({1 << 30}))));
    EXPECT_FALSE(Decode(Patched(RedIcon(), kImageSizeField, Little32({0xFFFFFFFF}))));
    // Added to the size of 60 bytes in 32 bits, this offset would wrap around to 59 and seem to
    // lie within the file.
    EXPECT_FALSE(Decode(Patched(RedIcon(), kImageOffsetField, Little32({0xFFFFFFFF}))));
    EXPECT_FALSE(Decode(IcoFile(0, 0, 32, Join({ImageHeader(20000, 20000, 32, 0), Bytes(4)}))));
    EXPECT_FALSE(Decode(IcoFile(1, 1, 32, Join({ImageHeader(1, 1, 999, 0), Bytes(4)}))));
    // 20000 x 20000 pixels of 32 bits would take 1.6 GB, so the sizes must be checked against the
    // data before memory is requested.
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

}  // namespace
}  // namespace tessel::test
