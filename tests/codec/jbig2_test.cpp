/*
 * Checks the JBIG2 encoder and decoder on whole files, with jbig2dec as the independent reader.
 * The fixture encodes one small mask page, and the later tests reorder, cut and patch the bytes of
 * that file to get variants that the encoder does not write. They find their places through the
 * offsets below, which hold only while the encoder writes a file header, a page segment, one
 * region segment and two end segments without data.
 */
#include <algorithm>

#include "codec/codec_test.h"
#include "codec/jbig2/fixtures.h"

namespace tessel::test {
namespace {

// The places in what the encoder writes.
constexpr std::ptrdiff_t kFileHeaderSize = 13;
// Four bytes of number, one each of type, references and page, and four of data length.
constexpr std::ptrdiff_t kSegmentHeaderSize = 11;
constexpr std::ptrdiff_t kPageSegmentSize = kSegmentHeaderSize + 19;
constexpr std::ptrdiff_t kPageSizeField = kFileHeaderSize + kSegmentHeaderSize;
// The page segment starts at 13 and takes 30 bytes, so the region's header starts at 43 and its
// data at 54.
constexpr std::ptrdiff_t kRegionSizeField = kPageSizeField + kPageSegmentSize;

class Jbig2 : public CodecTest {
protected:
    Picture DecodeWithProgram(const Bytes& bytes) const { return Jbig2decPage(folder, bytes); }

    // Must stay above file, as members are initialised in the order of their declaration and file
    // is encoded from page.
    const DibPtr page = MakeGradient(33, 9, CA_DibFormat_Mask1);
    const Bytes file = Encode(page, CA_ImageFormat_Jbig2);
};

// The padding is as random as the pixels.
DibPtr MakeNoise(int width, int height) {
    DibPtr dib = MakeDib(width, height, CA_DibFormat_Palette1);
    std::ranges::copy(RandomBytes(dib->GetPitch() * height, width), dib->GetBuffer());
    return dib;
}

DibPtr MakePlain(int width, int height, std::uint32_t colour) {
    DibPtr dib = MakeDib(width, height, CA_DibFormat_Palette1);
    dib->Fill(colour);
    return dib;
}

TEST_F(Jbig2, WritesWhatJbig2decReads) {
    // Sparse dots take the coder through long blank runs to its most skewed estimates.
    DibPtr dots = MakePlain(1203, 300, 0xFFFFFFFF);
    // Visits the rows whose number leaves 0 or 1 when divided by 3, and flips one bit in each.
    for (int y = 0; y < dots->GetHeight(); y += 1 + y % 3)
        *dots->GetScanline(y * y % dots->GetWidth(), y) ^= 1 << y % 8;
    const DibPtr pages[] = {MakeNoise(1, 1),
                            MakeNoise(7, 30),
                            MakeNoise(64, 5),
                            MakeNoise(701, 300),
                            MakePlain(33, 2, 0xFFFFFFFF),
                            MakePlain(33, 2, 0xFF000000),
                            Decode(Magick("rose: -resize 300% -monochrome png:-")),
                            std::move(dots)};
    for (const DibPtr& dib : pages) {
        SCOPED_TRACE(&dib - pages);
        const Bytes coded = Encode(dib, CA_ImageFormat_Jbig2);
        EXPECT_TRUE(LookAlike(DecodeWithProgram(coded), ToPicture(dib)));
        EXPECT_TRUE(LookAlike(ToPicture(Decode(coded)), ToPicture(dib)));
    }
}

TEST_F(Jbig2, BinarisesWhatItWrites) {
    const DibPtr colours = MakeGradient(33, 9, CA_DibFormat_Bgr24);
    const DibPtr binary(CA_ConvertToBinary(colours.get(), CA_BinaryAlgorithm_Otsu));
    const DibPtr decoded = Decode(Encode(colours, CA_ImageFormat_Jbig2));
    ASSERT_TRUE(LookAlike(ToPicture(decoded), ToPicture(binary)));
    EXPECT_EQ(decoded->GetFormat(), CA_DibFormat_Palette1);
    // A set bit is black in JBIG2, so entry 1 of the palette has to be black.
    EXPECT_EQ(decoded->GetPaletteEntry(1), 0xFF000000);
}

TEST_F(Jbig2, ReadsTheFirstPageOfEitherOrganisation) {
    // A positive end counts from the start of the file, zero or a negative one from its end.
    const auto part = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return Bytes(file.begin() + from, to > 0 ? file.begin() + to : file.end() + to);
    };
    constexpr std::ptrdiff_t kRegion = kFileHeaderSize + kPageSegmentSize;
    constexpr std::ptrdiff_t kEnds = -2 * kSegmentHeaderSize;
    // In the first variant the two end segments need only their headers, so the data of the page
    // and of the region follow directly. In the one of unknown size, kRegionSizeField - 4 is the
    // region's data length, set to all ones.
    const Bytes files[] = {
        // All headers first, and no page count.
        Join({part(0, 8),
              {2},
              part(kFileHeaderSize, kPageSizeField),
              part(kRegion, kRegionSizeField),
              part(file.size() + kEnds, 0),
              part(kPageSizeField, kRegion),
              part(kRegionSizeField, kEnds)}),
        // No end of the page, with and without an end of the file.
        part(0, kEnds),
        Join({part(0, kEnds), part(file.size() - kSegmentHeaderSize, 0)}),
        // The same with a region that does not tell its size, but ends with its row count.
        Join({Patched(part(0, kEnds), kRegionSizeField - 4, Big32({-1})), Big32({9})}),
        // A second page that is far too large.
        Join({part(0, -kSegmentHeaderSize),
              Big32({3}),
              {48, 0, 2},
              Big32({19, 90000, 90000}),
              Bytes(11)}),
    };
    for (const Bytes& variant : files)
        EXPECT_TRUE(LookAlike(ToPicture(Decode(variant)), ToPicture(page))) << &variant - files;
}

TEST_F(Jbig2, FailsSilentlyOnAMissingOrOversizedPicture) {
    // The two large sizes both come to just over 1 GiB: 2^17 pixels by 2^16 + 1 rows, and four
    // bytes by 2^28 + 1 rows.
    const Bytes files[] = {
        Truncated(file, 2 * kSegmentHeaderSize + 1),
        Patched(file, kPageSizeField, Big32({0, 0})),
        Patched(file, kPageSizeField, Big32({1 << 17, (1 << 16) + 1})),
        // The limit is that of the bitmap, whose rows are padded to four bytes.
        Patched(file, kPageSizeField, Big32({1, (1 << 28) + 1})),
    };
    for (const Bytes& variant : files)
        EXPECT_EQ(CaptureErrors([&] { EXPECT_FALSE(Decode(variant)) << &variant - files; }), "");
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Jbig2, LetsAPageOfUnknownHeightGrow) {
    constexpr int kTop = 1 << 22;
    Bytes growing = Patched(Patched(file, kPageSizeField, Big32({33, -1})), kRegionSizeField,
                            Big32({33, 9, 0, kTop}));
    const Bytes endOfStripe = Join({Big32({9}), {50, 0, 1}, Big32({4, kTop - 1})});
    // Inserted after the patches, because it moves the region away from kRegionSizeField. The
    // stripe ends at row kTop - 1, just above the region.
    growing.insert(growing.begin() + kFileHeaderSize + kPageSegmentSize, endOfStripe.begin(),
                   endOfStripe.end());
    const DibPtr dib = Decode(growing);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetHeight(), kTop + 9);
}

}  // namespace
}  // namespace tessel::test
