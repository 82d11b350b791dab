/*
 * Checks the two ways to get less than a whole JPEG picture at once: a decoder that hands out one
 * row per call, and a loader that keeps one pixel of each block. The expected pixels come largely
 * from a full decode of the same bytes, thinned out where the loader skips pixels. The row decoder
 * has to be given its reader by Init before it yields rows. The loader takes its reader, then the
 * wanted size, then loads, and holds the bitmap until TakeOver passes it on.
 */
#include <tessel/downsampled_image_loader.h>

#include "codec/codecs.h"
#include "codec/jpeg_files.h"

namespace tessel::test {
namespace {

using JpegScanlines = CodecTest;
using DownsampledLoader = CodecTest;
using DownsampledLoaderOnThreads = CodecTest;

ScanlineDecoderPtr NewScanlineDecoder(CA_ImageFormat format = CA_ImageFormat_Jpeg) {
    return ScanlineDecoderPtr(
        CCA_Context::Get()->GetCodecFactory()->CreateScanlineImageDecoder(format));
}

// Null stands for a failure in either Init or Load. The loader dies on return, so the bitmap has
// to be taken over first.
DibPtr Load(ICA_StreamReader& reader, CCA_Size wanted) {
    CCA_DownsampledImageLoader loader;
    if (!loader.Init(&reader, 1))
        return nullptr;
    loader.SetDownsampledSize(wanted.width, wanted.height);
    return DibPtr(loader.Load() ? loader.TakeOver() : nullptr);
}

Picture EveryStep(const Picture& picture, int step) {
    // Rounds up, because a partial block at the right or bottom edge still gives a pixel: 70 x 46
    // at step 4 becomes 18 x 12.
    Picture result = {(picture.width + step - 1) / step, (picture.height + step - 1) / step, {}};
    for (int y = 0; y < picture.height; y += step) {
        for (int x = 0; x < picture.width; x += step)
            result.pixels.push_back(picture.At(x, y));
    }
    return result;
}

TEST_F(JpegScanlines, AreTheRowsOfTheWholePicture) {
    for (const auto& [space, components] : {std::pair("Gray", 1), {"sRGB", 3}, {"CMYK", 4}}) {
        FakeReader reader(Magick(std::string("rose: -colorspace ") + space + " jpg:-"));
        const DibPtr whole = Decode(reader.bytes);
        const ScanlineDecoderPtr decoder = NewScanlineDecoder();
        // There is no row before Init, and none after the last one either, as the check behind the
        // loop shows.
        EXPECT_FALSE(decoder->ReadScanline());
        ASSERT_TRUE(decoder->Init(&reader, 0));
        EXPECT_EQ(decoder->GetWidth(), 70);
        EXPECT_EQ(decoder->GetComponents(), components);
        EXPECT_EQ(decoder->GetBitsPerComponent(), 8);
        ASSERT_EQ(decoder->GetHeight(), 46);
        for (int y = 0; y < 46; ++y)
            ASSERT_EQ(std::memcmp(decoder->ReadScanline(), whole->GetScanline(y), RowBytes(*whole)),
                      0);
        EXPECT_FALSE(decoder->ReadScanline());
    }
    EXPECT_FALSE(NewScanlineDecoder(CA_ImageFormat_Png));
}

TEST_F(JpegScanlines, ConvertEvenNamedInksByTable) {
    // Multiplying each ink by the last sample, as the whole-picture decoder does for named inks,
    // would give 0xFF00FFFF here. At a wanted size of 1 x 1 the 8 x 8 picture shrinks to a single
    // pixel.
    FakeReader reader(FlatJpeg({0, 255, 255, 255}));
    EXPECT_TRUE(LookAlike(ToPicture(Load(reader, {1, 1})), {1, 1, {0xFF00AEEF}}, 1));
}

TEST_F(JpegScanlines, EndQuietlyAtAnyRowAndPutThePositionBackWhenAsked) {
    // A second frame after the last row is an error, which only finishing the picture meets.
    const Bytes file = Join({Truncated(FlatJpeg({9}), 2), FlatJpeg({9})});
    // Stops after 3 of the 8 rows and after all 8. With `restore` set, destroying the decoder has
    // to move the reader back to 0; without it the reader stays where decoding left it.
    for (const auto& [rows, restore] : {std::pair(3, 0), {3, 1}, {8, 1}}) {
        FakeReader reader(file);
        ScanlineDecoderPtr decoder = NewScanlineDecoder();
        ASSERT_TRUE(decoder->Init(&reader, restore));
        for (int y = 0; y < rows; ++y)
            EXPECT_TRUE(decoder->ReadScanline());
        EXPECT_EQ(CaptureErrors([&] { decoder.reset(); }), "");
        EXPECT_EQ(reader.GetPosition() == 0, restore == 1);
    }
}

TEST_F(DownsampledLoader, KeepsTheFirstPixelOfEachBlock) {
    // The step is the smaller of the two size ratios, rounded down to 1, 2, 4 or 8. For {7, 6} the
    // ratios of the 70 x 46 picture are 10 and 7.7, which gives 4. A wanted side that is zero,
    // negative or larger than the picture gives 1.
    const std::pair<CCA_Size, int> cases[] = {
        {{0, 5}, 1}, {{-5, -5}, 1}, {{99, 99}, 1}, {{35, 5}, 2}, {{7, 6}, 4}, {{1, 1}, 8},
    };
    for (const std::string space : {"Gray", "sRGB", "CMYK"}) {
        FakeReader reader(Magick("rose: -colorspace " + space + " jpg:-"));
        const DibPtr whole = Decode(reader.bytes);
        for (const auto& [wanted, step] : cases) {
            const DibPtr dib = Load(reader, wanted);
            ASSERT_TRUE(LookAlike(ToPicture(dib), EveryStep(ToPicture(whole), step))) << step;
            EXPECT_EQ(dib->GetFormat(), whole->GetFormat());
        }
    }
}

TEST_F(DownsampledLoader, OwnsItsBitmapUntilItIsTakenOver) {
    FakeReader png(Magick("rose: png:-"));
    FakeReader jpeg(FlatJpeg({200}));
    CCA_DownsampledImageLoader loader;
    EXPECT_FALSE(loader.Init(nullptr, 1));
    EXPECT_FALSE(loader.Init(&png, 1));
    loader.SetDownsampledSize(1, 1);
    EXPECT_FALSE(loader.Load());

    ASSERT_TRUE(loader.Init(&jpeg, 1));
    ASSERT_TRUE(loader.Load());
    const CCA_Dib* held = loader.GetBitmap();
    const DibPtr taken(loader.TakeOver());
    EXPECT_EQ(taken.get(), held);
    EXPECT_EQ(ToPicture(taken).At(7, 7), MakeGray(200));
    EXPECT_FALSE(loader.GetBitmap());

    // A second Load without a new Init fails, yet the loader holds a bitmap again, whose last
    // pixel is 0 instead of 200.
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(*loader.GetBitmap()->GetScanline(7, 7), 0);
}

TEST_F(DownsampledLoader, GivesTheRightPictureOrNoneWhenMemoryOrReadsFail) {
    // Large enough to be read in several blocks.
    FakeReader sound(Magick("-size 400x400 xc: +noise Random -quality 95 jpg:-"));
    const Picture expected = ToPicture(Load(sound, {100, 100}));
    const auto loads = [&](FakeReader& reader) {
        const DibPtr dib = Load(reader, {100, 100});
        // A failure may cost the whole picture, but a bitmap that does come out has to match in
        // each pixel, so a partly filled one does not pass.
        EXPECT_TRUE(!dib || ToPicture(dib) == expected);
        return dib != nullptr;
    };
    SweepReadFailures(sound.bytes, loads);
    SweepAllocationFailures([&] { return loads(sound); });
}

TEST_F(DownsampledLoaderOnThreads, GivesEachTheSamePicture) {
    const Bytes file = Magick("rose: -colorspace CMYK jpg:-");
    const Picture expected = EveryStep(ToPicture(Decode(file)), 2);
    RunOnThreads([&](int) {
        FakeReader reader(file);
        EXPECT_TRUE(LookAlike(ToPicture(Load(reader, {30, 20})), expected));
    });
}

}  // namespace
}  // namespace tessel::test
