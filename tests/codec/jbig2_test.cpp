#include <algorithm>
#include <array>

#include "codec/codec_test.h"
#include "codec/mq_encoder.h"

namespace tessel::test {
namespace {

// The places in what the encoder writes.
constexpr std::ptrdiff_t kFileHeaderSize = 13;
constexpr std::ptrdiff_t kSegmentHeaderSize = 11;
constexpr std::ptrdiff_t kPageSegmentSize = kSegmentHeaderSize + 19;
constexpr std::ptrdiff_t kPageSizeField = kFileHeaderSize + kSegmentHeaderSize;
constexpr std::ptrdiff_t kRegionSizeField = kPageSizeField + kPageSegmentSize;

class Jbig2 : public CodecTest {
protected:
    Picture DecodeWithProgram(const Bytes& bytes) const {
        WriteFile(folder / "page.jb2", bytes);
        EXPECT_EQ(folder.Run("jbig2dec -t pbm -o page.pbm page.jb2 2>&1"), "");
        return MagickDecode(ReadFile(folder / "page.pbm"), "pbm");
    }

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
    EXPECT_EQ(decoded->GetPaletteEntry(1), 0xFF000000);
}

TEST_F(Jbig2, ReadsTheFirstPageOfEitherOrganisation) {
    const auto part = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return Bytes(file.begin() + from, to > 0 ? file.begin() + to : file.end() + to);
    };
    constexpr std::ptrdiff_t kRegion = kFileHeaderSize + kPageSegmentSize;
    constexpr std::ptrdiff_t kEnds = -2 * kSegmentHeaderSize;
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
    const Bytes files[] = {
        Truncated(file, 2 * kSegmentHeaderSize + 1),
        Patched(file, kPageSizeField, Big32({0, 0})),
        Patched(file, kPageSizeField, Big32({1 << 17, (1 << 16) + 1})),
        // The limit is that of the bitmap, whose rows are longer than jbig2dec's.
        Patched(file, kPageSizeField, Big32({1, (1 << 28) + 1})),
        Patched(file, kRegionSizeField, Big32({1 << 27})),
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
    growing.insert(growing.begin() + kFileHeaderSize + kPageSegmentSize, endOfStripe.begin(),
                   endOfStripe.end());
    const DibPtr dib = Decode(growing);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetHeight(), kTop + 9);
}

// Writes a dictionary of one symbol, which it does not export.
class DictionaryWriter {
public:
    // The least of the longest kind of number.
    static constexpr int kLarge = 4436;

    Bytes WithBlankSymbol(int width, int emptyHeightClasses = 0) {
        constexpr int kHeight = 3;
        for (int i = 0; i < emptyHeightClasses; ++i) {
            PutNumber(m_heights, 0);
            EndHeightClass();
        }
        PutNumber(m_heights, kHeight);
        PutNumber(m_widths, width);
        MqContext blank = {};
        for (int i = 0; i < width * kHeight; ++i)
            m_coder.Encode(blank, 0);
        EndHeightClass();
        PutNumber(m_others, 1);
        return Finish({0x08, 0x00});
    }

    // Ends where the parts of its large symbol should begin.
    Bytes WithSymbolOfParts(int parts, int side = kLarge) {
        PutNumber(m_heights, side);
        PutNumber(m_widths, side);
        PutNumber(m_others, parts);
        return Finish({0x18, 0x02});
    }

private:
    using Contexts = std::array<MqContext, 512>;

    void PutBits(Contexts& contexts, std::uint64_t bits, int count) {
        unsigned int history = 1;
        while (count-- > 0) {
            const unsigned int bit = bits >> count & 1;
            m_coder.Encode(contexts[history], bit);
            history = (history << 1 & 511) | (history & 256) | bit;
        }
    }

    // Below 4, or from kLarge up.
    void PutNumber(Contexts& contexts, int number) {
        if (number < kLarge)
            PutBits(contexts, number, 4);
        else
            PutBits(contexts, (0b011111ULL << 32) + number - kLarge, 38);
    }

    // With a width of minus zero.
    void EndHeightClass() { PutBits(m_widths, 0b1000, 4); }

    Bytes Finish(const Bytes& flags) {
        const Buffer<std::uint8_t> coded = m_coder.Finish();
        return Join({flags, {2, 0xFF}, Big32({0, 1}), Bytes(coded.begin(), coded.end())});
    }

    MqEncoder m_coder;
    Contexts m_heights = {};
    Contexts m_widths = {};
    Contexts m_others = {};
};

// Files in which a few bytes ask for much work. Where the end marker is all the data of a segment,
// the decoder makes up the rest.
class Jbig2Work : public Jbig2 {
protected:
    enum Type : std::uint8_t {
        kSymbols = 0,
        kText = 6,
        kPatterns = 16,
        kHalftone = 22,
        kPixels = 38
    };

    static Bytes Segment(Type type, const Bytes& data) {
        // A halftone region takes its patterns from the segment before it.
        const Bytes references = type == kHalftone ? Bytes{1 << 5, 1} : Bytes{0};
        return Join({Big32({1}), {type}, references, {1}, Big32({std::ssize(data)}), data});
    }

    static Bytes Region(Type type, int side, const Bytes& fields) {
        return Segment(type, Join({Big32({side, side, 0, 0}), {0}, fields, {0xFF, 0xAC}}));
    }

    static Bytes Text(int symbols) { return Region(kText, 8, Join({{0, 0}, Big32({symbols})})); }

    bool Decodes(int side, std::initializer_list<Bytes> segments) const {
        const Bytes start(file.begin(), file.begin() + kFileHeaderSize + kPageSegmentSize);
        const Bytes sized = Patched(start, kPageSizeField, Big32({side, side}));
        return Decode(Join({sized, Join(segments)})) != nullptr;
    }
};

TEST_F(Jbig2Work, GivesUpOnEndlessEmptyHeightClasses) {
    EXPECT_TRUE(Decodes(8, {Segment(kSymbols, DictionaryWriter().WithBlankSymbol(3, 1000))}));
    EXPECT_FALSE(Decodes(8, {Segment(kSymbols, DictionaryWriter().WithBlankSymbol(3, 200'000))}));
}

TEST_F(Jbig2Work, DoesNotBeginASymbolOfCountlessParts) {
    EXPECT_FALSE(Decodes(8, {Segment(kSymbols, DictionaryWriter().WithSymbolOfParts(1 << 30))}));
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Jbig2Work, DoesNotBeginSymbolsThatDwarfThePage) {
    EXPECT_FALSE(
        Decodes(4096, {Segment(kSymbols, DictionaryWriter().WithSymbolOfParts(2, 12'000))}));
    EXPECT_LT(memory.LargestRequestSize(), 4U << 20);
}

TEST_F(Jbig2Work, LimitsTextByThePageAndTheSizeOfItsSymbols) {
    EXPECT_TRUE(Decodes(8, {Text(64)}));
    EXPECT_FALSE(Decodes(8, {Text(65)}));

    const Bytes small = Segment(kSymbols, DictionaryWriter().WithBlankSymbol(3));
    const Bytes large = Segment(kSymbols, DictionaryWriter().WithBlankSymbol(40'000));
    EXPECT_TRUE(Decodes(100, {small, Text(10'000)}));
    EXPECT_TRUE(Decodes(100, {large, Text(100)}));
    EXPECT_FALSE(Decodes(100, {large, Text(10'000)}));
}

TEST_F(Jbig2Work, LimitsHalftonesByTheSizeOfTheirPatterns) {
    const auto patterns = [](std::uint8_t side) {
        return Segment(kPatterns, Join({{0, side, side}, Big32({1}), {0xFF, 0xAC}}));
    };
    const Bytes grid = Region(kHalftone, 100, Join({{0}, Big32({100, 100, 0, 0, 0})}));
    EXPECT_TRUE(Decodes(100, {patterns(8), grid}));
    EXPECT_FALSE(Decodes(100, {patterns(255), grid}));
}

TEST_F(Jbig2Work, CountsRegionsThatAreGoneAgain) {
    // It is cut to the height of the page, but not to its width.
    const Bytes region = Region(kPixels, 1'200'000, {0x04, 2, 0xFF});
    EXPECT_TRUE(Decodes(8, {region}));
    EXPECT_FALSE(Decodes(8, {region, region, region, region}));
}

}  // namespace
}  // namespace tessel::test
