// What must hold for every format: with damaged files, failing streams, no memory and threads.

#include "codec/codec_test.h"

namespace tessel::test {
namespace {

// One kind of file for a decoder.
struct DecoderCase {
    const char* name;
    CA_ImageFormat format;
    // A shell command that prints a small file; null to use the format's own encoder.
    const char* command;
    // Whether the decoder settles for a lesser picture when a read or an allocation fails.
    bool degrades = false;
};

// A format may have several entries, each a different kind of file. Each format with a null
// command also has an entry in kEncoders, since its file comes from Encode.
constexpr DecoderCase kDecoders[] = {
    {"Bmp", CA_ImageFormat_Bmp, "convert rose: -resize 16x12 bmp:-", true},
    {"BmpRuns", CA_ImageFormat_Bmp, "convert rose: -resize 16x12 -colors 40 -compress RLE bmp3:-",
     true},
    {"Gif", CA_ImageFormat_Gif, "convert rose: -resize 16x12 gif:-", true},
    {"Ico", CA_ImageFormat_Ico, "convert rose: -resize 16x12 -colors 9 ico:-", true},
    {"Jbig2", CA_ImageFormat_Jbig2, nullptr},
    {"Png", CA_ImageFormat_Png, nullptr},
    {"PngPalette", CA_ImageFormat_Png, "convert rose: -resize 16x12 -strip -interlace PNG png8:-"},
    {"WebP", CA_ImageFormat_WebP, nullptr},
    {"Jpeg", CA_ImageFormat_Jpeg, nullptr},
    {"JpegInks", CA_ImageFormat_Jpeg, "convert rose: -colorspace CMYK -interlace JPEG jpg:-"},
    {"Tiff", CA_ImageFormat_Tiff, nullptr},
    {"TiffTurnedTiles", CA_ImageFormat_Tiff,
     "convert rose: -type Grayscale -orient RightTop -define tiff:tile-geometry=32x32 tiff:-"},
    {"Jpeg2000", CA_ImageFormat_Jpeg2000, "convert rose: -resize 16x12 jp2:-"},
};

// One kind of bitmap for an encoder.
struct EncoderCase {
    const char* name;
    CA_ImageFormat format;
    CA_DibFormat pixels;
};

// The two TIFF entries take different paths: Bgr24 is written as JPEG and Palette1 as CCITT Group
// 4.
constexpr EncoderCase kEncoders[] = {
    {"Bmp", CA_ImageFormat_Bmp, CA_DibFormat_Palette8},
    {"Jbig2", CA_ImageFormat_Jbig2, CA_DibFormat_Bgr24},
    {"Png", CA_ImageFormat_Png, CA_DibFormat_Palette8},
    {"WebP", CA_ImageFormat_WebP, CA_DibFormat_Palette8},
    {"Jpeg", CA_ImageFormat_Jpeg, CA_DibFormat_Bgra32},
    {"Tiff", CA_ImageFormat_Tiff, CA_DibFormat_Bgr24},
    {"TiffFax", CA_ImageFormat_Tiff, CA_DibFormat_Palette1},
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of DecoderCase.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const DecoderCase& test, std::ostream* out) {
    *out << test.name;
}

void PrintTo(const EncoderCase& test, std::ostream* out) {
    *out << test.name;
}

class EveryDecoder : public CodecTest, public testing::WithParamInterface<DecoderCase> {
protected:
    // Runs while the members are being initialised, so it may use `format` but not `file` or
    // `picture`.
    Bytes MakeFile() const {
        if (GetParam().command)
            return ToBytes(folder.Run(GetParam().command));
        return Encode(MakeGradient(40, 30, CA_DibFormat_Bgr24), format);
    }

    // Whether there is a picture, which must be the right one unless the decoder degrades.
    bool Loads(FakeReader& reader) const {
        const DibPtr dib(CA_LoadBitmapFromStream(&reader, format));
        // Holds after a failure too, and lets SurvivesExhaustedMemory use one reader for all its
        // attempts.
        EXPECT_EQ(reader.GetPosition(), 0U);
        if (dib && !GetParam().degrades) {
            EXPECT_EQ(ToPicture(dib), picture);
        }
        return dib != nullptr;
    }

    // The order of these three matters: MakeFile reads `format`, and `picture` is decoded from
    // `file`.
    const CA_ImageFormat format = GetParam().format;
    const Bytes file = MakeFile();
    const Picture picture = ToPicture(Decode(file));
};

TEST_P(EveryDecoder, SurvivesCallsOutOfOrder) {
    FakeReader reader(file);
    const DecoderPtr decoder = NewDecoder(format);
    int dpi = -1;
    // A refused Open must not use the decoder up, as the real one below has to succeed.
    EXPECT_FALSE(decoder->Open(nullptr, 1));
    decoder->GetDPI(&dpi, nullptr);
    EXPECT_EQ(dpi, 0);
    EXPECT_EQ(decoder->GetCS(), CA_ColorSpace_Other);
    EXPECT_LE(decoder->GetImageCount(), 1);
    EXPECT_FALSE(decoder->Decode(0));
    EXPECT_FALSE(decoder->Decode(nullptr, nullptr, nullptr));

    ASSERT_TRUE(decoder->Open(&reader, 0));
    EXPECT_FALSE(decoder->Open(&reader, 0));
    EXPECT_FALSE(decoder->Decode(-1));
    // A negative size must count as no request for scaling and give the full picture.
    CCA_Size negative(-3, -1);
    EXPECT_TRUE(
        LookAlike(ToPicture(DibPtr(decoder->Decode(&negative, nullptr, nullptr))), picture));
    // A decoder may refuse to decode a second time, but a picture that it does give must be the
    // same one.
    if (const DibPtr again{decoder->Decode(nullptr, nullptr, nullptr)}) {
        EXPECT_EQ(ToPicture(again), picture);
    }
    decoder->GetDPI(nullptr, &dpi);
}

TEST_P(EveryDecoder, PutsThePositionBackOnlyWhenAsked) {
    for (const int restore : {0, 1}) {
        FakeReader reader(file);
        DecoderPtr decoder = NewDecoder(format);
        ASSERT_TRUE(decoder->Open(&reader, restore));
        ASSERT_TRUE(DibPtr(decoder->Decode(nullptr, nullptr, nullptr)));
        // The position is looked at only once the decoder is gone, so it may be put back as late
        // as the destructor.
        decoder.reset();
        EXPECT_EQ(reader.GetPosition() == 0, restore == 1);
    }
}

TEST_P(EveryDecoder, SurvivesAFileThatEndsAnywhere) {
    // Keeps the number of cuts to 256 or fewer: a file of 1000 bytes is cut at every fourth
    // length, one of 100 bytes at every length. The first cut is the empty file.
    const std::size_t step = file.size() / 256 + 1;
    CaptureErrors([&] {
        for (std::size_t size = 0; size < file.size(); size += step)
            Decode(Bytes(file.data(), file.data() + size), format);
    });
}

TEST_P(EveryDecoder, SurvivesExhaustedMemory) {
    FakeReader reader(file);
    // Getting no picture is an acceptable outcome of an attempt. Loads fails the test if a decoder
    // that does not degrade passes off a partial picture as whole.
    CaptureErrors([&] { SweepAllocationFailures([&] { return Loads(reader); }); });
}

TEST_P(EveryDecoder, SurvivesFailingReads) {
    CaptureErrors(
        [&] { SweepReadFailures(file, [&](FakeReader& reader) { return Loads(reader); }); });
}

using EveryDecoderOnThreads = EveryDecoder;

TEST_P(EveryDecoderOnThreads, GivesEachTheSamePicture) {
    // The threads share `file` and `picture`, which are const, and each call of Decode works on
    // its own.
    RunOnThreads([&](int) { EXPECT_TRUE(LookAlike(ToPicture(Decode(file)), picture)); });
}

INSTANTIATE_TEST_SUITE_P(, EveryDecoder, testing::ValuesIn(kDecoders));
// The alias is a separate suite to GoogleTest, so it needs an instantiation of its own for its
// tests to run.
INSTANTIATE_TEST_SUITE_P(, EveryDecoderOnThreads, testing::ValuesIn(kDecoders));

class EveryEncoder : public CodecTest, public testing::WithParamInterface<EncoderCase> {
protected:
    const CA_ImageFormat format = GetParam().format;
    const DibPtr dib = MakeGradient(40, 30, GetParam().pixels);
    // The reference for the tests below, made while nothing fails.
    const Bytes file = Encode(dib, format);
};

TEST_P(EveryEncoder, RefusesWhatIsNotThere) {
    const EncoderPtr encoder = NewEncoder(format);
    const CCA_Dib neverCreated;
    FakeWriter writer;
    EXPECT_FALSE(encoder->Encode(nullptr, &writer));
    EXPECT_FALSE(encoder->Encode(&neverCreated, &writer));
    EXPECT_FALSE(encoder->Encode(dib.get(), nullptr));
    // This form adds a page to a file that Begin has started, and here there is none.
    EXPECT_FALSE(encoder->Encode(dib.get()));
    EXPECT_THAT(writer.bytes, testing::IsEmpty());
}

TEST_P(EveryEncoder, SurvivesExhaustedMemory) {
    SweepAllocationFailures([&] {
        const ReaderPtr reader(CA_CreateReaderFromDIB(dib.get(), format));
        // Either there is no reader or it has the complete file; a shortened file must not pass
        // for success.
        if (reader) {
            EXPECT_EQ(ReadAll(*reader), file);
        }
        return reader != nullptr;
    });
}

TEST_P(EveryEncoder, ReportsEveryFailedWrite) {
    CaptureErrors([&] {
        SweepWriteFailures(
            [&](FakeWriter& writer) { return NewEncoder(format)->Encode(dib.get(), &writer); });
    });
}

TEST_P(EveryEncoder, ReportsAFileThatFailsOnlyWhenFlushed) {
    // On Linux this device opens normally but reports a full disk for what is written. A buffering
    // writer may learn of it only when it flushes, so Encode must not claim success before that.
    const WriterPtr writer(ICA_StreamWriter::CreateFileStreamWriter("/dev/full"));
    ASSERT_TRUE(writer);
    CaptureErrors([&] { EXPECT_FALSE(NewEncoder(format)->Encode(dib.get(), writer.get())); });
}

using EveryEncoderOnThreads = EveryEncoder;

TEST_P(EveryEncoderOnThreads, GivesEachTheSameFile) {
    // Two failed encodings would both be empty and compare equal.
    ASSERT_FALSE(file.empty());
    RunOnThreads([&](int) { EXPECT_EQ(Encode(dib, format), file); });
}

INSTANTIATE_TEST_SUITE_P(, EveryEncoder, testing::ValuesIn(kEncoders));
INSTANTIATE_TEST_SUITE_P(, EveryEncoderOnThreads, testing::ValuesIn(kEncoders));

}  // namespace
}  // namespace tessel::test
