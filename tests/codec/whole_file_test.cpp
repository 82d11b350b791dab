// The decoders that read their whole stream, and only when they are asked to decode.

#include <array>

#include "codec/codec_test.h"

namespace tessel::test {
namespace {

using WholeFileDecoders = CodecTest;

constexpr CA_ImageFormat kFormats[] = {CA_ImageFormat_WebP, CA_ImageFormat_Jbig2};

TEST_F(WholeFileDecoders, FindOutAboutForeignDataLate) {
    const Bytes bmp = Encode(MakeGradient(5, 4, CA_DibFormat_Bgr24), CA_ImageFormat_Bmp);
    for (const CA_ImageFormat format : kFormats) {
        // Asking for the size of foreign bytes gives 0 by 0, and Decode is what fails.
        EXPECT_EQ(SizeOf(bmp, format), std::pair(0, 0));
        EXPECT_FALSE(Decode(bmp, format));
    }
}

TEST_F(WholeFileDecoders, ReadFromTheStartEveryTime) {
    for (const CA_ImageFormat format : kFormats) {
        const DibPtr dib = MakeGradient(33, 2, CA_DibFormat_Bgr24);
        const ReaderPtr inMemory(CA_CreateReaderFromDIB(dib.get(), format));
        // Both readers serve the same bytes, so each format is tried over two kinds of stream.
        FakeReader streamed(ReadAll(*inMemory));
        for (ICA_StreamReader* reader :
             std::array<ICA_StreamReader*, 2>{inMemory.get(), &streamed}) {
            // Starting at offset 5 shows that the decoder goes back to the start by itself. The
            // second Decode has to do so again, after the first has read the stream.
            reader->SetPosition(5);
            const DecoderPtr decoder = NewDecoder(format);
            ASSERT_TRUE(decoder->Open(reader, 0));
            // The width stays 0 until the first Decode, after which the size is 33 by 2.
            EXPECT_EQ(decoder->GetWidth(), 0);
            const Picture first = ToPicture(DibPtr(decoder->Decode(nullptr, nullptr, nullptr)));
            EXPECT_TRUE(
                LookAlike(ToPicture(DibPtr(decoder->Decode(nullptr, nullptr, nullptr))), first));
            EXPECT_EQ(std::pair(decoder->GetWidth(), decoder->GetHeight()), std::pair(33, 2));
        }
    }
}

}  // namespace
}  // namespace tessel::test
