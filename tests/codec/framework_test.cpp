/*
 * Tests what holds around the codecs rather than inside one: detecting a format, creating codecs
 * by format, loading from a stream and saving to a file. Loading without a named format depends on
 * detection, and both must leave the reader where they found it. BMP mostly serves as the example,
 * as its files can be made with Encode and read back. The failing calls matter as much as the
 * others, since callers rely on a null result, an untouched file or a size that is still reported.
 */
#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using namespace std::string_view_literals;
using ImageFramework = CodecTest;

// The `sv` suffix is needed where a start contains zero bytes, as a plain literal would end at the
// first. In the ICO rows the dots cover bytes that may hold anything, while the last three are a
// reserved zero and a plane count of 1.
TEST_F(ImageFramework, DetectsFormatsFromTwelveBytesAtThePosition) {
    const std::pair<std::string_view, CA_ImageFormat> cases[] = {
        {"BM", CA_ImageFormat_Bmp},
        {"GIF87a", CA_ImageFormat_Gif},
        {"GIF89a", CA_ImageFormat_Gif},
        {"GIF88a", CA_ImageFormat_Unknown},
        {"\xFF\xD8", CA_ImageFormat_Jpeg},
        {"MM", CA_ImageFormat_Tiff},
        {"II", CA_ImageFormat_Tiff},
        {"EP", CA_ImageFormat_Tiff},
        {"MI", CA_ImageFormat_Unknown},
        {"\x30\x82", CA_ImageFormat_Der},
        {"\x89PNG\x0D\x0A\x1A\x0A", CA_ImageFormat_Png},
        {"\0\0\0\x0CjP  \x0D\x0A\x87\x0A"sv, CA_ImageFormat_Jpeg2000},
        {"\x0D\x0A\x87\x0A", CA_ImageFormat_Jpeg2000},
        {"\xFF\x4F\xFF\x51\0"sv, CA_ImageFormat_Jpeg2000},
        {"\xFF\x4F\xFF\x51\1", CA_ImageFormat_Unknown},
        {"\x97JB2\x0D\x0A\x1A\x0A", CA_ImageFormat_Jbig2},
        {"RIFF....WEBP", CA_ImageFormat_WebP},
        {"RIFF....WAVE", CA_ImageFormat_Unknown},
        {"\0\0\1\0.....\0\1\0"sv, CA_ImageFormat_Ico},
        {"\0\0\1\0.....\0\2\0"sv, CA_ImageFormat_Unknown},
        {"\0\0\1\0.....\0\0\1"sv, CA_ImageFormat_Unknown},
        {"\0\0\1\0.....\1\1\0"sv, CA_ImageFormat_Unknown},
        {"\0\0\2\0.....\0\1\0"sv, CA_ImageFormat_Unknown},
    };
    for (const auto& [start, format] : cases) {
        SCOPED_TRACE(testing::PrintToString(start));
        // Pads each start to exactly 12 bytes, so no start may be longer. The three bytes in front
        // show that detection begins at the position and not at the beginning.
        FakeReader reader(Join({ToBytes("abc"), ToBytes(start), Bytes(12 - start.size(), '.')}));
        reader.SetPosition(3);
        EXPECT_EQ(CA_GetImageFormat(&reader), format);
        EXPECT_EQ(reader.GetPosition(), 3U);
        // With 11 bytes left nothing is recognised, not even BMP, whose mark takes only two.
        reader.bytes.pop_back();
        EXPECT_EQ(CA_GetImageFormat(&reader), CA_ImageFormat_Unknown);
    }
}

TEST_F(ImageFramework, HasNoCodecForOtherFormats) {
    const DibPtr dib = MakeGradient(4, 3, CA_DibFormat_Bgr24);
    for (const int format : {-1, 0, 10, 11})
        EXPECT_FALSE(NewDecoder(CA_ImageFormat(format))) << format;
    // Also holds 2, 4 and 9, which the list for decoders above leaves out.
    for (const int format : {-1, 0, 2, 4, 9, 10, 11})
        EXPECT_FALSE(CA_CreateReaderFromDIB(dib.get(), CA_ImageFormat(format))) << format;
    EXPECT_FALSE(Decode(ToBytes("no image of any kind")));
    EXPECT_FALSE(CA_LoadBitmapFromStream(nullptr));
}

TEST_F(ImageFramework, AFormatOfOneImageHasNoPages) {
    const DibPtr dib = MakeGradient(4, 3, CA_DibFormat_Bgr24);
    const EncoderPtr encoder = NewEncoder(CA_ImageFormat_Bmp);
    FakeWriter writer;
    // Begin and End are refused here, while Encode, which the helper below calls directly, works
    // for the same format.
    EXPECT_FALSE(encoder->Begin(&writer));
    EXPECT_FALSE(encoder->End());

    FakeReader reader(Encode(dib, CA_ImageFormat_Bmp));
    const DecoderPtr decoder = NewDecoder(CA_ImageFormat_Bmp);
    ASSERT_TRUE(decoder->Open(&reader, 0));
    EXPECT_EQ(decoder->GetImageCount(), 1);
    // Refused even though the file is open and counts one image.
    EXPECT_FALSE(decoder->Decode(0));
}

TEST_F(ImageFramework, LoadsFromThePositionAndTellsTheSizeEvenOnFailure) {
    const DibPtr original = MakeGradient(5, 4, CA_DibFormat_Palette8);
    FakeReader reader(Join({Bytes(7), Encode(original, CA_ImageFormat_Bmp)}));
    reader.SetPosition(7);
    // The second round reuses the reader, which works only because loading puts the position back
    // to 7.
    for (const bool whole : {true, false}) {
        // Starts with values other than the expected ones, so that 5 x 4 must come from the file.
        // `partial` in turn must keep its 7 in both rounds.
        CCA_Size size(1, 1);
        int partial = 7;
        const DibPtr dib(
            CA_LoadBitmapFromStream(&reader, CA_ImageFormat_Unknown, &size, nullptr, &partial));
        EXPECT_EQ(ToPicture(dib), whole ? ToPicture(original) : Picture());
        EXPECT_TRUE(size == CCA_Size(5, 4));
        EXPECT_EQ(partial, 7);
        EXPECT_EQ(reader.GetPosition(), 7U);
        // Leaves 93 bytes of the BMP for the second round: enough for the headers with the size,
        // but not for the pixels.
        reader.bytes.resize(100);
    }
}

TEST_F(ImageFramework, SavingReplacesAFileOnlyWithAnImage) {
    const DibPtr dib = MakeGradient(5, 4, CA_DibFormat_Palette1);
    const std::string path = folder / "image";
    // Longer than the BMP saved below, so the last comparison also proves that nothing of the old
    // content stays behind the new.
    const Bytes before(1000, 'x');
    WriteFile(path, before);
    EXPECT_FALSE(CA_SaveImage(dib.get(), path.c_str(), CA_ImageFormat_Gif));
    EXPECT_FALSE(CA_SaveImage(dib.get(), path.c_str(), CA_ImageFormat_Jpeg));
    EXPECT_FALSE(CA_SaveBmp(nullptr, path.c_str()));
    EXPECT_EQ(ReadFile(path), before);

    EXPECT_TRUE(CA_SaveBmp(dib.get(), path.c_str()));
    EXPECT_EQ(ReadFile(path), Encode(dib, CA_ImageFormat_Bmp));
}

TEST_F(ImageFramework, SavingFailsWhenTheFileCannotBeWritten) {
    const DibPtr dib = MakeGradient(5, 4, CA_DibFormat_Bgr24);
    EXPECT_FALSE(CA_SaveBmp(dib.get(), (folder / "missing/image").c_str()));
    // This device can be opened, but writing to it fails for lack of space. So small an image may
    // wait in a buffer until the file is flushed or closed, so an error at that point has to count
    // too.
    EXPECT_FALSE(CA_SaveBmp(dib.get(), "/dev/full"));
    EXPECT_FALSE(CA_SaveBmp(dib.get(), nullptr));
}

}  // namespace
}  // namespace tessel::test
