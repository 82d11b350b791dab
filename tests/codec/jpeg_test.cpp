/*
 * Checks how JPEG files are measured, decoded, reduced, turned upright and encoded, often against
 * what djpeg, cjpeg or ImageMagick make of the same bytes. The helpers start from a sound file and
 * splice in segments, empty its scans or change its frame size, so that each test departs from the
 * norm in one known way. Some tests patch the built Exif segment at fixed offsets, so its layout
 * must not shift. The tests of huge frames also look at the largest memory request, since a
 * refusal has to come before the allocation.
 */
#include <algorithm>

#include "codec/jpeg_files.h"

namespace tessel::test {
namespace {

using testing::HasSubstr;

constexpr auto kJpeg = CA_ImageFormat_Jpeg;

// The length field counts its own two bytes, so an empty comment becomes FF FE 00 02. Content
// beyond 65533 bytes would overflow the field and spoil the marker.
Bytes Segment(std::uint8_t marker, const Bytes& content) {
    return Join({Big32({0xFF000000 | marker << 16 | (std::ssize(content) + 2)}), content});
}

// The orientation is the second entry of the directory.
Bytes ExifSegment(std::uint8_t orientation, bool bigEndian = true) {
    // Within the finished segment the TIFF header starts at byte 10, after marker, length and
    // "Exif" with two zeros. That puts the 42 at 13, the directory offset at 14, the entry count
    // at 18 and the type of the second entry at 35. A 16-bit value fills the first half of its
    // four-byte field, hence the shift by 16 in big-endian order and the trailing 0 in
    // little-endian order.
    const Bytes big = Join({ToBytes("MM"),
                            {0, 42, 0, 0, 0, 8, 0, 2},
                            Big32({0x01000003, 1, 0x00070000, 0x01120003, 1, orientation << 16})});
    const Bytes little =
        Join({ToBytes("II"),
              Little16({42, 8, 0, 2, 0x100, 3, 1, 0, 7, 0, 0x112, 3, 1, 0, orientation, 0})});
    return Segment(JPEG_APP0 + 1, Join({ToBytes("Exif"), {0, 0}, bigEndian ? big : little}));
}

// Inserts right behind the two-byte start marker, so these segments come before those that the
// file already has.
Bytes WithSegments(Bytes file, const Bytes& segments) {
    file.insert(file.begin() + 2, segments.begin(), segments.end());
    return file;
}

constexpr std::uint8_t kStartOfScan = 0xDA;

// The file with the entropy-coded data of every scan after the first `kept` left out.
Bytes WithEmptyScans(const Bytes& file, int kept) {
    // Inside a scan, FF 00 is a data byte FF with its stuffing, and FF D0 to FF D7 are restart
    // markers. Neither ends the scan.
    const auto isMarker = [&](std::size_t i) {
        return file.at(i) == 0xFF && file.at(i + 1) != 0 && (file.at(i + 1) & 0xF8) != 0xD0;
    };
    Bytes result(file.begin(), file.begin() + 2);
    int scans = 0;
    std::size_t i = 2;
    while (file.at(i + 1) != JPEG_EOI) {
        // For a scan this is only the end of its header. The entropy-coded data that follows has
        // no length, so the loop below searches for the next marker.
        const std::size_t end = i + 2 + file.at(i + 2) * 256 + file.at(i + 3);
        const bool isScan = file.at(i + 1) == kStartOfScan;
        std::size_t next = end;
        while (isScan && !isMarker(next))
            ++next;
        // The counter moves only on scan segments, because && skips it for others. With `kept` 1
        // the first scan compares 0 >= 1 and keeps its data, and the second compares 1 >= 1 and is
        // cut at its header. Tables between scans stay whole.
        const std::size_t keptEnd = isScan && scans++ >= kept ? end : next;
        result.insert(result.end(), file.begin() + i, file.begin() + keptEnd);
        i = next;
    }
    return Join({result, {0xFF, JPEG_EOI}});
}

DibPtr DecodeTowards(const Bytes& file, CCA_Size wanted) {
    FakeReader reader(file);
    return DibPtr(CA_LoadBitmapFromStream(&reader, kJpeg, &wanted));
}

// The pixels that stand for `picture` at a smaller size.
Picture Subsampled(const Picture& picture, int width, int height) {
    // Going from 100 to 20 the step is 5, so index 1 reads 4 (5.5 cut to 5, minus 1) and index 19
    // reads 94. Index 0 is handled apart, as it would become -1, and an unchanged side maps
    // straight through.
    const auto source = [](int index, int from, int to) {
        const float step = static_cast<float>(from) / static_cast<float>(to);
        return from == to || index == 0 ? index : static_cast<int>(index * step + 0.5) - 1;
    };
    Picture result = {width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            result.pixels.push_back(
                picture.At(source(x, picture.width, width), source(y, picture.height, height)));
        }
    }
    return result;
}

class Jpeg : public CodecTest {
protected:
    // `scale` is the denominator: 8 turns 800 x 600 into 100 x 75. Messages go to a log so that
    // they don't mix with the picture on standard output.
    Picture Djpeg(const Bytes& file, int scale = 1) const {
        WriteFile(folder / "in.jpg", file);
        const std::string command = "djpeg -scale 1/" + std::to_string(scale) + " in.jpg 2>log";
        return MagickDecode(ToBytes(folder.Try(command).output), "pnm");
    }
};

TEST_F(Jpeg, DecodesGrayAndColourAsDjpegDoes) {
    const struct {
        std::string options;
        CA_DibFormat format;
        CA_ColorSpace space;
    } cases[] = {
        {"-grayscale", CA_DibFormat_Palette8, CA_ColorSpace_Gray},
        {"-sample 2x2 -restart 1", CA_DibFormat_Bgr24, CA_ColorSpace_Rgb},
        {"-progressive", CA_DibFormat_Bgr24, CA_ColorSpace_Rgb},
        {"-rgb -arithmetic", CA_DibFormat_Bgr24, CA_ColorSpace_Rgb},
    };
    // Longer than the input buffer, so that skipping them has to refill it.
    const Bytes comment = Segment(JPEG_COM, Bytes(50000, 'c'));
    for (const auto& [options, format, space] : cases) {
        SCOPED_TRACE(options);
        const Bytes file = Magick("rose: ppm:- | cjpeg " + options);
        // Only the decoder under test gets the long comments; djpeg reads the plain file, so the
        // pictures match only if skipping loses nothing.
        FakeReader reader(WithSegments(file, Join({comment, comment, comment})));
        const DecoderPtr decoder = NewDecoder(kJpeg);
        ASSERT_TRUE(decoder->Open(&reader, 0));
        EXPECT_EQ(decoder->GetCS(), space);
        const DibPtr dib(decoder->Decode(nullptr, nullptr, nullptr));
        ASSERT_TRUE(LookAlike(ToPicture(dib), Djpeg(file)));
        EXPECT_EQ(dib->GetFormat(), format);
        // Gray comes as an 8-bit palette format without a stored palette; the index itself is the
        // gray level.
        EXPECT_FALSE(dib->GetPalette());
        // A decoder gives its picture once; a second call yields nothing.
        EXPECT_FALSE(decoder->Decode(nullptr, nullptr, nullptr));
    }
}

TEST_F(Jpeg, TrustsJfifBeforeAdobeAndAdobeBeforeComponentNames) {
    const auto stored = [](J_COLOR_SPACE space, bool jfif) {
        // Input and stored colour space are the same, so libjpeg stores 76, 85, 255 unconverted.
        // jpeg_set_colorspace resets the marker flags and component ids, so they have to be set
        // after it.
        return FlatJpeg({76, 85, 255}, [=](j_compress_ptr info) {
            info->in_color_space = space;
            jpeg_set_colorspace(info, space);
            info->write_JFIF_header = jfif;
            info->write_Adobe_marker = TRUE;
            // The ids contradict the marker that should win. Plain RGB gets 1, 2, 3, which suggest
            // YCbCr, and the others get the letters R, G, B, which suggest RGB.
            for (int i = 0; i < 3; ++i)
                info->comp_info[i].component_id = space == JCS_RGB && !jfif ? i + 1 : "RGB"[i];
        });
    };
    // Taken as RGB the samples come out unchanged as 4C 55 FF. Taken as YCbCr they are almost pure
    // red: 76 + 1.402 * (255 - 128) is 254, and green and blue end at 0.
    EXPECT_EQ(ToPicture(Decode(stored(JCS_RGB, false))).At(0, 0), 0xFF4C55FF);
    EXPECT_EQ(ToPicture(Decode(stored(JCS_RGB, true))).At(0, 0), 0xFFFE0000);
    EXPECT_EQ(ToPicture(Decode(stored(JCS_YCbCr, false))).At(0, 0), 0xFFFE0000);
}

TEST_F(Jpeg, ConvertsNumberedInksByTableAndNamedOnesByProducts) {
    // With YCCK libjpeg numbers the components 1 to 4; its CMYK default names them with the
    // letters C, M, Y, K.
    const auto numbered = [](j_compress_ptr info) { jpeg_set_colorspace(info, JCS_YCCK); };
    // 255 means no ink. Named inks are multiplied by the last sample and cut to whole numbers: 200
    // * 130 / 255 gives 101, or 0x65. The last two cases show the table at work, where full black
    // alone is 0xFF231F20 and not pure black.
    const std::pair<Bytes, std::uint32_t> cases[] = {
        {FlatJpeg({255, 255, 255, 255}), 0xFFFFFFFF},
        {FlatJpeg({255, 255, 255, 0}), 0xFF000000},
        {FlatJpeg({200, 100, 50, 130}), 0xFF653219},
        {FlatJpeg({255, 255, 255, 255}, numbered), 0xFFFFFFFF},
        {FlatJpeg({255, 255, 255, 0}, numbered), 0xFF231F20},
    };
    for (const auto& [file, colour] : cases) {
        FakeReader reader(file);
        const DecoderPtr decoder = NewDecoder(kJpeg);
        ASSERT_TRUE(decoder->Open(&reader, 0));
        EXPECT_EQ(decoder->GetCS(), CA_ColorSpace_Cmyk);
        const DibPtr dib(decoder->Decode(nullptr, nullptr, nullptr));
        EXPECT_EQ(ToPicture(dib).At(7, 7), colour);
        EXPECT_EQ(dib->GetFormat(), CA_DibFormat_Bgrx32);
        EXPECT_EQ(dib->GetScanline(7, 7)[3], 255);
    }
}

TEST_F(Jpeg, TellsTheDensityInDotsPerInch) {
    // Indexed by density unit. Unit 0 has no physical size and gives 0, unit 1 is already per
    // inch, and unit 2 is per centimetre: 118 * 2.54 = 299.7, rounded to 300.
    const std::pair<int, int> expected[] = {{0, 0}, {118, 59}, {300, 150}};
    for (const int unit : {0, 1, 2}) {
        const Bytes file = FlatJpeg({0}, [&](j_compress_ptr info) {
            info->density_unit = unit;
            info->X_density = 118;
            info->Y_density = 59;
        });
        EXPECT_EQ(DpiOf(file, kJpeg), expected[unit]);
    }
}

TEST_F(Jpeg, TurnsEveryOrientationUprightWithoutLosingAPixel) {
    const Bytes plain = Magick("rose: jpg:-");
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(+orientation);
        // Even orientations are written big-endian and odd ones little-endian, so both byte orders
        // get exercised.
        const Bytes file = WithSegments(plain, ExifSegment(orientation, orientation % 2 == 0));
        const Picture expected = MagickDecode(file, "jpg", "-auto-orient");
        // The file starts at byte 5 of the stream, so a decoder that counted its offsets from the
        // start of the stream would miss the picture or its orientation.
        FakeReader reader(Join({Bytes(5), file}));
        reader.SetPosition(5);
        const DecoderPtr decoder = NewDecoder(kJpeg);
        ASSERT_TRUE(decoder->Open(&reader, 0));
        EXPECT_EQ(decoder->GetWidth(), orientation < 5 ? 70 : 46);
        EXPECT_EQ(decoder->GetHeight(), orientation < 5 ? 46 : 70);
        // Receives the size as stored, 70 x 46, even for orientations 5 to 8, where the bitmap and
        // GetWidth have the sides swapped.
        CCA_Size size;
        EXPECT_TRUE(
            LookAlike(ToPicture(DibPtr(decoder->Decode(&size, nullptr, nullptr))), expected));
        EXPECT_TRUE(size == CCA_Size(70, 46));
    }
}

TEST_F(Jpeg, TakesTheOrientationOnlyFromASoundLeadingExifSegment) {
    const Bytes exif = ExifSegment(6);
    // An entry count of 1 hides the orientation, which is the second entry. In the last case the
    // count becomes 0xFF02, far more than the segment holds, and the type of the orientation entry
    // changes from 3 to 4. A directory offset of 4 would lie inside the eight-byte TIFF header.
    const struct {
        const char* name;
        Bytes segments;
        bool turned;
    } cases[] = {
        {"after others", Join({Segment(JPEG_APP0 + 2, {1, 2}), Segment(JPEG_COM, {}), exif}), true},
        {"after a table", Join({Segment(0xDB, Bytes(65, 1)), exif}), false},
        {"in a second APP1", Join({Segment(JPEG_APP0 + 1, Bytes(20)), exif}), false},
        {"value 0", ExifSegment(0), false},
        {"value 9", ExifSegment(9), false},
        {"not TIFF", Patched(exif, 13, {43}), false},
        {"directory in the header", Patched(exif, 14, Big32({4})), false},
        {"directory beyond the file", Patched(exif, 14, Big32({0xFFFFFFFF})), false},
        {"too few entries", Patched(exif, 18, {0, 1}), false},
        {"endless entries of the wrong type", Patched(Patched(exif, 18, {255}), 35, {4}), false},
    };
    // The sides have to differ for a turn to show: the width is 8 as stored and 4 when turned.
    const Bytes plain = WithFrameSize(FlatJpeg({0}), 8, 4);
    for (const auto& [name, segments, turned] : cases)
        EXPECT_EQ(SizeOf(WithSegments(plain, segments), kJpeg).first, turned ? 4 : 8) << name;
}

TEST_F(Jpeg, NeverLosesTheOrientationToAFailedRead) {
    const Bytes file =
        WithSegments(Magick("rose: jpg:-"), Join({Segment(JPEG_COM, {}), ExifSegment(6)}));
    const Picture upright = ToPicture(Decode(file));
    SweepReadFailures(file, [&](FakeReader& reader) {
        const DibPtr dib(CA_LoadBitmapFromStream(&reader, kJpeg));
        // A failed read may cost the picture, but must not pass for a file without an orientation,
        // which would give an unturned bitmap.
        EXPECT_TRUE(!dib || ToPicture(dib) == upright);
        return dib != nullptr;
    });
}

TEST_F(Jpeg, ReducesLargePicturesTowardsTheWantedSize) {
    // `scale` is the smaller size ratio rounded down to 1, 2, 4 or 8: {101, 75} has ratios 7.9 and
    // 8, hence 4. In these cases a side still at least four times too long is then thinned to the
    // wanted length by itself. {26, 18} starts from 100 x 75, keeps the 100 (3.8 times) and cuts
    // the 75 (4.2 times) to 18.
    const struct {
        CCA_Size wanted;
        int scale;
        CCA_Size result;
    } cases[] = {
        {{0, 10}, 1, {800, 600}},    {{-10, -10}, 1, {800, 600}}, {{10, 301}, 1, {800, 600}},
        {{400, 200}, 2, {400, 300}}, {{101, 75}, 4, {200, 150}},  {{20, 20}, 8, {20, 75}},
        {{26, 18}, 8, {100, 18}},    {{7, 1}, 8, {7, 1}},         {{33, 200}, 2, {33, 300}},
    };
    for (const std::string type : {"TrueColor", "Grayscale"}) {
        const Bytes file = Magick("rose: -sample 800x600! -type " + type + " jpg:-");
        for (const auto& [wanted, scale, result] : cases) {
            EXPECT_TRUE(LookAlike(ToPicture(DecodeTowards(file, wanted)),
                                  Subsampled(Djpeg(file, scale), result.width, result.height)))
                << wanted.width << " x " << wanted.height;
        }
    }
    // This smaller picture keeps its full size although an eighth is wanted on both sides.
    EXPECT_EQ(DecodeTowards(Magick("-size 512x512 xc: jpg:-"), {64, 64})->GetWidth(), 512);
}

TEST_F(Jpeg, ReducesAndTurnsInksLikeColours) {
    const Bytes file = Magick("rose: -sample 800x600! -colorspace CMYK jpg:-");
    // A wanted size of 100 x 75 is exactly an eighth, so nothing is thinned afterwards and the
    // result can serve as the source for the expected pixels.
    const Picture eighth = ToPicture(DecodeTowards(file, {100, 75}));
    EXPECT_TRUE(LookAlike(ToPicture(DecodeTowards(file, {15, 17})), Subsampled(eighth, 15, 17)));
    Picture turned = ToPicture(DecodeTowards(WithSegments(file, ExifSegment(3)), {15, 17}));
    // Orientation 3 is a half turn, which reversing the order of all pixels undoes.
    std::ranges::reverse(turned.pixels);
    EXPECT_TRUE(LookAlike(turned, Subsampled(eighth, 15, 17)));
}

TEST_F(Jpeg, DecodesWhatThereIsOfATruncatedFile) {
    const Bytes file = Truncated(Magick("rose: jpg:-"), 1000);
    DibPtr dib;
    // libjpeg only warns when the data runs out and carries on with a made-up end marker, so there
    // has to be both a message and a picture.
    EXPECT_THAT(CaptureErrors([&] { dib = Decode(file); }),
                HasSubstr("Premature end of JPEG file"));
    EXPECT_TRUE(LookAlike(ToPicture(dib), Djpeg(file)));
}

TEST_F(Jpeg, RefusesEmptyFramesAndUnknownColourSpaces) {
    // No data at all, a frame without rows, and two samples per pixel, for which libjpeg knows no
    // colour space.
    for (const Bytes& file : {Bytes(), WithFrameSize(FlatJpeg({0}), 8, 0), FlatJpeg({1, 2})})
        EXPECT_EQ(SizeOf(file, kJpeg), kRefused);
}

TEST_F(Jpeg, RefusesPicturesBeyondTheBitmapLimit) {
    // At three bytes a pixel this needs 2.7 billion bytes, more than a signed 32-bit size can
    // express.
    EXPECT_FALSE(Decode(WithFrameSize(FlatJpeg({1, 2, 3}), 30000, 30000)));
    // A progressive picture is held whole, as two bytes a sample, even for a small result. The
    // bitmap of this one would fit, and its first scan holds enough data for all of its blocks.
    Bytes inks = FlatJpeg({1, 2, 3, 4}, jpeg_simple_progression);
    // Points at the length behind the first scan marker. Adding that length leads past the scan
    // header, where the zeros go in ahead of the scan's own data.
    const auto scan = std::search_n(inks.begin(), inks.end(), 1, kStartOfScan) + 1;
    inks.insert(scan + scan[0] * 256 + scan[1], 1024, 0);
    CaptureErrors([&] {
        EXPECT_TRUE(Decode(inks));
        // The coefficients would take 16384 * 16384 * 4 samples * 2 bytes, or 2 GiB, whatever the
        // wanted size.
        EXPECT_FALSE(DecodeTowards(WithFrameSize(inks, 16384, 16384), {10, 10}));
    });
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Jpeg, EndsTheDataBeforeTheFirstScanThatHoldsNone) {
    const Bytes rose = Magick("rose: -interlace JPEG jpg:-");
    const Bytes startOfScan = {0xFF, kStartOfScan};
    for (const int kept : {1, 3}) {
        const Bytes file = WithEmptyScans(rose, kept);
        // libjpeg makes up the first block of an empty scan from zero bits. Where the scans
        // that are left out are cut off, it decodes the same as without them.
        Bytes cut = file;
        auto end = cut.begin();
        // Runs `kept` + 1 times and so stops at the header of the first emptied scan. Starting at
        // end + 1 keeps each search from finding the same marker again.
        for (int i = 0; i <= kept; ++i)
            end = std::search(end + 1, cut.end(), startOfScan.begin(), startOfScan.end());
        cut = Join({{cut.begin(), end}, {0xFF, JPEG_EOI}});
        DibPtr dib;
        CaptureErrors([&] { dib = Decode(file); });
        EXPECT_TRUE(LookAlike(ToPicture(dib), Djpeg(cut))) << kept;
        // Guards the test itself: the scans left out must make a visible difference, or the check
        // above would prove little.
        EXPECT_FALSE(LookAlike(ToPicture(dib), Djpeg(rose), 8)) << kept;
    }

    // Not one pixel of these comes from the file, and none is allocated for them.
    const Bytes gray = WithEmptyScans(FlatJpeg({0}, jpeg_simple_progression), 0);
    Bytes emptyScans = Truncated(gray, 2);
    // Each is a bare scan header of length 8 for component 1 and coefficients 1 to 63, with no
    // data behind it.
    for (int i = 0; i < 90; ++i)
        emptyScans = Join({emptyScans, {0xFF, kStartOfScan, 0, 8, 1, 1, 0, 1, 63, 0}});
    const Bytes files[] = {
        WithFrameSize(WithEmptyScans(FlatJpeg({0}), 0), 32768, 32768),
        WithFrameSize(Join({emptyScans, {0xFF, JPEG_EOI}}), 16384, 16384),
        WithFrameSize(WithEmptyScans(FlatJpeg({1, 2, 3, 4}, jpeg_simple_progression), 0), 16384,
                      16384),
    };
    for (const Bytes& file : files) {
        // The header is sound, so the size can still be told. Only decoding is refused, and so is
        // starting the row decoder below.
        EXPECT_NE(SizeOf(file, kJpeg), kRefused);
        CaptureErrors([&] { EXPECT_FALSE(Decode(file)); });
        FakeReader reader(file);
        const ScanlineDecoderPtr rows(
            Context().GetCodecFactory()->CreateScanlineImageDecoder(kJpeg));
        EXPECT_FALSE(rows->Init(&reader, 0));
    }
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Jpeg, RefusesAnAbsurdNumberOfScans) {
    // The end marker is cut off so that scans can be appended, and is not put back. Each added
    // scan has one zero byte of data, so it doesn't count as empty.
    const auto withMoreScans = [](int count) {
        Bytes file = Truncated(FlatJpeg({0}, jpeg_simple_progression), 2);
        for (int i = 0; i < count; ++i)
            file = Join({file, Segment(kStartOfScan, {1, 1, 0, 1, 63, 0}), {0}});
        return file;
    };
    CaptureErrors([&] {
        // Brackets the limit: 400 added scans pass and 600 don't.
        EXPECT_TRUE(Decode(withMoreScans(400)));
        EXPECT_FALSE(Decode(withMoreScans(600)));
    });
}

TEST_F(Jpeg, EncodesTheSameFileAsCjpeg) {
    const std::pair<CA_DibFormat, int> cases[] = {
        {CA_DibFormat_Mask8, 75},   {CA_DibFormat_Bgr24, 30},  {CA_DibFormat_Bgr24, -5},
        {CA_DibFormat_Bgrx32, 101}, {CA_DibFormat_Bgra32, 90},
    };
    for (const auto& [format, quality] : cases) {
        // Noise, so that the best quality fills the output buffer more than once.
        const DibPtr dib = MakeDib(301, 203, format);
        std::ranges::copy(RandomBytes(dib->GetPitch() * 203), dib->GetBuffer());
        const bool isGray = dib->GetBPP() == 8;
        Bytes pnm = ToBytes(isGray ? "P5 301 203 255\n" : "P6 301 203 255\n");
        for (const Colour pixel : ToPicture(dib).pixels) {
            // JPEG has no alpha, so transparent pixels are expected as they look over white.
            const Colour shown = OverWhite(pixel);
            // Gray starts at the lowest channel and writes one byte per pixel; colour goes down
            // from red and writes three.
            for (int shift = isGray ? kBlueShift : kRedShift; shift >= 0; shift -= 8)
                pnm.push_back(ChannelAt(shown, shift));
        }
        WriteFile(folder / "in.pnm", pnm);
        // Qualities outside 1 to 100 count as the nearest bound, so -5 is compared with 1 and 101
        // with 100.
        const std::string level = std::to_string(std::clamp(quality, 1, 100));
        EXPECT_TRUE(Encode(dib, kJpeg, quality) ==
                    ToBytes(folder.Run("cjpeg -baseline -quality " + level + " in.pnm")))
            << format << " at " << quality;
    }
}

TEST_F(Jpeg, RefusesBitmapsThatItCannotHoldWithoutWriting) {
    // Two 1-bit formats, a palette that is not the gray ramp, and a width one above libjpeg's
    // limit of 65500. The check on the writer makes sure that the refusal comes before the first
    // byte goes out.
    for (const DibPtr& dib :
         {MakeDib(8, 8, CA_DibFormat_Mask1), MakeDib(8, 8, CA_DibFormat_Palette1),
          MakeGradient(8, 8, CA_DibFormat_Palette8), MakeDib(65501, 1, CA_DibFormat_Bgr24)}) {
        FakeWriter writer;
        EXPECT_FALSE(NewEncoder(kJpeg)->Encode(dib.get(), &writer));
        EXPECT_EQ(writer.writes.Calls(), 0U);
    }
    // The same 8-bit format is accepted when the bitmap brings no palette of its own.
    EXPECT_FALSE(Encode(MakeDib(8, 8, CA_DibFormat_Palette8), kJpeg).empty());
}

TEST_F(Jpeg, EncodesABitmapWithTheGrayRampAsGray) {
    const DibPtr gray = Decode(Magick("rose: -colorspace Gray png:-"));
    ASSERT_TRUE(gray->GetPalette());
    const Bytes file = Encode(gray, kJpeg, 100);
    EXPECT_TRUE(LookAlike(MagickDecode(file, "jpeg"), ToPicture(gray), 2));
    EXPECT_EQ(Decode(file)->GetFormat(), CA_DibFormat_Palette8);
    // One entry that is off by one in blue is enough: the palette is no longer the gray ramp, and
    // the bitmap is refused rather than encoded as nearly gray.
    gray->SetPaletteEntry(255, 0xFFFFFFFE);
    EXPECT_TRUE(Encode(gray, kJpeg).empty());
}

}  // namespace
}  // namespace tessel::test
