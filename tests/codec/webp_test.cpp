/*
 * Checks WebP decoding and encoding against outside tools. Decoding tests make their input with
 * ImageMagick, or with cwebp and webpmux in the fixture's folder, and compare pixels with
 * ImageMagick's reading or with known colours. Encoding tests go the other way and pin the default
 * quality and its limits. WritePlain has to run before Mux, which assembles files already in the
 * folder.
 */
#include "codec/codec_test.h"
#include "codec/icc_profile.h"

namespace tessel::test {
namespace {

class WebP : public CodecTest {
protected:
    // One translucent colour, stored without loss.
    void WritePlain(const std::string& name, const std::string& size, const std::string& colour) {
        folder.Run("convert -size " + size + " 'xc:" + colour + "' png32:plain.png && " +
                   "cwebp -quiet -lossless plain.png -o " + name);
    }

    Bytes Mux(const std::string& arguments) {
        folder.Run("webpmux " + arguments + " -o muxed.webp 2>&1");
        return ReadFile(folder / "muxed.webp");
    }
};

// sRGB with red and blue exchanged.
Bytes SwappedProfile() {
    const IccProfile profile(cmsCreate_sRGBProfile());
    const auto read = [&](cmsTagSignature tag) {
        return *static_cast<cmsCIEXYZ*>(cmsReadTag(profile.get(), tag));
    };
    // cmsReadTag returns a pointer into the profile's own storage, so both colours are copied out
    // before either tag is overwritten.
    const cmsCIEXYZ red = read(cmsSigRedColorantTag);
    const cmsCIEXYZ blue = read(cmsSigBlueColorantTag);
    cmsWriteTag(profile.get(), cmsSigRedColorantTag, &blue);
    cmsWriteTag(profile.get(), cmsSigBlueColorantTag, &red);
    // On entry this is the room in the buffer, on return the length of the profile, to which the
    // buffer is cut.
    cmsUInt32Number size = 4096;
    Bytes bytes(size);
    cmsSaveProfileToMem(profile.get(), bytes.data(), &size);
    bytes.resize(size);
    return bytes;
}

TEST_F(WebP, DecodesWhatImageMagickWrites) {
    // The second variant sets alpha to column over width, from 0 at the left edge to nearly 1 at
    // the right.
    for (const std::string alpha : {"", "-alpha set -channel A -fx i/w +channel"}) {
        for (const std::string lossless : {"false", "true"}) {
            const Bytes file =
                Magick("rose: " + alpha + " -define webp:lossless=" + lossless + " webp:-");
            const DibPtr dib = Decode(file);
            ASSERT_TRUE(LookAlike(ToPicture(dib), MagickDecode(file, "webp")));
            EXPECT_EQ(dib->GetFormat(), CA_DibFormat_Bgra32);
        }
    }
}

TEST_F(WebP, DrawsTheFirstFrameAtItsPlaceOnTheBackground) {
    WritePlain("first.webp", "1x1", "#11223380");
    WritePlain("second.webp", "3x3", "white");
    // Frames are given as duration, x and y, the background as alpha, red, green and blue. The
    // first frame's pixel lands at 2, 2, the last of the nine, and keeps its alpha unblended. The
    // white second frame stretches the canvas to 3 by 3 but must not show.
    const Bytes file =
        Mux("-frame first.webp +10+2+2 -frame second.webp +10+0+0 -bgcolor 255,1,2,1");
    const std::uint32_t back = 0xFF010201;
    std::vector<std::uint32_t> pixels(9, back);
    pixels.back() = 0x80112233;
    EXPECT_EQ(ToPicture(Decode(file)), (Picture{3, 3, pixels}));

    constexpr std::size_t kCanvasSizeField = 24;
    // The field holds width and height less one, three bytes each, lowest first: 0x3FFF and 0x4000
    // claim 16384 by 16385 pixels, over 1 GiB at four bytes each. That must be refused before
    // memory is requested.
    EXPECT_FALSE(Decode(Patched(file, kCanvasSizeField, {0xFF, 0x3F, 0, 0x00, 0x40, 0})));
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(WebP, AppliesAProfileThatItCanRead) {
    WritePlain("plain.webp", "1x1", "#C0804020");
    // The swapped profile exchanges red C0 and blue 40 and leaves alpha 20 alone. Random bytes are
    // no profile, so the colour stays as stored.
    const std::pair<Bytes, std::uint32_t> cases[] = {{SwappedProfile(), 0x204080C0},
                                                     {RandomBytes(200), 0x20C08040}};
    for (const auto& [profile, colour] : cases) {
        WriteFile(folder / "profile.icc", profile);
        const Bytes file = Mux("-set icc profile.icc plain.webp");
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file)), {1, 1, {colour}}, 1));
    }
}

TEST_F(WebP, WritesWhatImageMagickReads) {
    for (const CA_DibFormat format : kAllDibFormats) {
        SCOPED_TRACE(format);
        const DibPtr dib = MakeGradient(97, 64, format);
        if (dib->GetBPP() == 1) {
            // Colour is stored at half the resolution, which would blur the edge.
            dib->SetPaletteEntry(0, 0xFFC0C0C0);
            dib->SetPaletteEntry(1, 0xFF404040);
        }
        if (format == CA_DibFormat_Bgrx32)
            dib->MultiplyAlpha(0);
        const Bytes file = Encode(dib, CA_ImageFormat_WebP, 100);
        if (dib->IsMask())
            EXPECT_THAT(file, testing::IsEmpty());
        else
            EXPECT_TRUE(LookAlike(MagickDecode(file, "webp"), ToPicture(dib), 8));
    }
}

TEST_F(WebP, StartsAtQuality75AndFailsBeyondTheRange) {
    const DibPtr dib = Decode(Magick("rose: bmp:-"));
    const ReaderPtr usual(CA_CreateReaderFromDIB(dib.get(), CA_ImageFormat_WebP));
    // A reader made without a quality has to give the very bytes of quality 75.
    EXPECT_EQ(ReadAll(*usual), Encode(dib, CA_ImageFormat_WebP, 75));
    EXPECT_LT(Encode(dib, CA_ImageFormat_WebP, 60).size(), usual->GetSize());
    EXPECT_THAT(Encode(dib, CA_ImageFormat_WebP, 101), testing::IsEmpty());
    EXPECT_THAT(Encode(dib, CA_ImageFormat_WebP, -5), testing::IsEmpty());
}

}  // namespace
}  // namespace tessel::test
