// The whole decoder, page by page, against the public test files and files made by hand.

#include "codec/jbig2/page.h"

#include <random>

#include "codec/jbig2/fixtures.h"
#include "codec/mq_encoder.h"

namespace tessel::test {
namespace {

class Jbig2Page : public CodecTest {};

// Each codes the same page with other tools of T.88.
constexpr const char* kSamePage[] = {
    "bitmap.jbig2",
    "bitmap-composite-and-xnor.jbig2",
    "bitmap-customat.jbig2",
    "bitmap-halftone-10bpp-mmr.jbig2",
    "bitmap-halftone.jbig2",
    "bitmap-initially-unknown-size.jbig2",
    "bitmap-mmr.jbig2",
    "bitmap-p32-eof.jbig2",
    "bitmap-randomaccess.jbig2",
    "bitmap-refine-page.jbig2",
    "bitmap-refine.jbig2",
    "bitmap-stripe-initially-unknown-height.jbig2",
    "bitmap-stripe.jbig2",
    "bitmap-symbol.jbig2",
    "bitmap-symbol-symhuff-texthuff.jbig2",
    "bitmap-symbol-textrefine.jbig2",
    "bitmap-symbol-texttranspose.jbig2",
    "bitmap-template1.jbig2",
    "bitmap-template2.jbig2",
    "bitmap-template3.jbig2",
    "bitmap-tpgdon.jbig2",
};

TEST_F(Jbig2Page, DecodesTheSamePageFromEveryCodingOfIt) {
    TESSEL_CORPUS_FILE(expected, "expected/bitmap.bmp");
    const Picture page = ToPicture(Decode(expected, CA_ImageFormat_Bmp));
    for (const char* name : kSamePage) {
        SCOPED_TRACE(name);
        const Bytes file = Jbig2CorpusFile(std::string("valid/") + name);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), page));
    }
}

TEST_F(Jbig2Page, SurvivesExhaustedMemoryInEveryKindOfRegion) {
    TESSEL_CORPUS_FILE(expected, "expected/serenity-bitmap.bmp");
    const Picture page = ToPicture(Decode(expected, CA_ImageFormat_Bmp));
    for (const char* name : {"serenity-bitmap-halftone.jbig2", "serenity-bitmap-refine.jbig2",
                             "serenity-bitmap-symbol-textrefine.jbig2",
                             "serenity-bitmap-stripe-initially-unknown-height.jbig2"}) {
        SCOPED_TRACE(name);
        const Bytes file = Jbig2CorpusFile(std::string("valid/") + name);
        ASSERT_FALSE(file.empty());
        SweepAllocationFailures([&] {
            const DibPtr dib = DecodeJbig2Page(file, 0);
            if (!dib)
                return false;
            memory.StopFailing();
            EXPECT_TRUE(LookAlike(ToPicture(dib), page));
            return true;
        });
    }
}

TEST_F(Jbig2Page, HandsOutTheFirstOfSeveralPages) {
    TESSEL_CORPUS_FILE(file, "valid/serenity-annex-h.jbig2");
    // Each page is checked against jbig2dec with the text regions.
    EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)),
                          ToPicture(DecodeJbig2Page(file, 0))));
}

// Files put together segment by segment, around regions that the library's encoder codes.
class Jbig2File {
public:
    // Of the sequential organisation.
    static Bytes Header() {
        return Join({{0x97, 'J', 'B', '2', '\r', '\n', 0x1A, '\n', 0x01}, Big32({1})});
    }

    // A short page number and no references, unless given.
    static Bytes Segment(std::uint32_t number, std::uint8_t type, const Bytes& data,
                         const Bytes& references = {0}, const Bytes& page = {1}) {
        const std::uint8_t flags = type | (page.size() == 4 ? 0x40 : 0);
        return Join({Big32({number}), {flags}, references, page, Big32({std::ssize(data)}), data});
    }

    static Bytes PageInformation(std::uint32_t width, std::uint32_t height,
                                 std::uint8_t flags = 0) {
        return Segment(0, 48, Join({Big32({width, height, 0, 0}), {flags, 0, 0}}));
    }

    static Bytes RegionInformation(std::uint32_t width, std::uint32_t height, std::uint32_t x,
                                   std::uint32_t y, std::uint8_t combination) {
        return Join({Big32({width, height, x, y}), {combination}});
    }
};

// The picture, and the coded data of the generic region that the encoder made of it.
struct CodedRegion {
    DibPtr picture;
    Bytes data;  // Flags, adaptive pixels and coded pixels.
};

CodedRegion CodeRegion(DibPtr picture) {
    constexpr std::size_t kRegionData = 13 + 30 + 11 + 17;
    constexpr std::size_t kEnds = 22;
    const Bytes file = Encode(picture, CA_ImageFormat_Jbig2);
    return {std::move(picture), Bytes(file.begin() + kRegionData, file.end() - kEnds)};
}

// A set bit is black.
int Black(const DibPtr& dib, int x, int y) {
    return dib->GetScanline(y)[x / 8] >> (7 - x % 8) & 1;
}

int Formula(int below, int above, int how) {
    constexpr int kResults[5][4] = {
        {0, 1, 1, 1}, {0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    return kResults[how][below * 2 + above];
}

TEST_F(Jbig2Page, CombinesRegionsWithThePageAsItsInformationSays) {
    const CodedRegion region = CodeRegion(MakeGradient(19, 7, CA_DibFormat_Mask1));
    const DibPtr black = Decode(Encode(region.picture, CA_ImageFormat_Jbig2));
    ASSERT_TRUE(black);
    struct Case {
        int defaultPixel;
        int pageCombination;
        bool overridden;
        int regionCombination;
    };
    const Case cases[] = {{0, 0, true, 0}, {1, 0, true, 1}, {1, 0, true, 2},  {0, 0, true, 3},
                          {1, 0, true, 3}, {1, 0, true, 4}, {0, 2, false, 0}, {1, 3, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        const std::uint8_t flags = static_cast<std::uint8_t>(
            c.defaultPixel << 2 | c.pageCombination << 3 | c.overridden << 6);
        const Bytes file =
            Join({Jbig2File::Header(), Jbig2File::PageInformation(30, 12, flags),
                  Jbig2File::Segment(
                      1, 38,
                      Join({Jbig2File::RegionInformation(19, 7, 5, 2, c.regionCombination),
                            region.data}))});
        const DibPtr page = Decode(file, CA_ImageFormat_Jbig2);
        ASSERT_TRUE(page);
        const int how = c.overridden ? c.regionCombination : c.pageCombination;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 30; ++x) {
                const bool inside = x >= 5 && x < 24 && y >= 2 && y < 9;
                const int expected = inside
                                         ? Formula(c.defaultPixel, Black(black, x - 5, y - 2), how)
                                         : c.defaultPixel;
                ASSERT_EQ(Black(page, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST_F(Jbig2Page, ReadsLongListsOfReferencesAndLongPageNumbers) {
    const CodedRegion region = CodeRegion(MakeGradient(19, 7, CA_DibFormat_Mask1));
    Bytes file = Join({Jbig2File::Header(), Jbig2File::PageInformation(19, 7)});
    // Nine profiles to refer to, which change nothing.
    Bytes references = Join({Big32({0xE0000000 | 9}), {0, 0}});
    for (std::uint8_t number = 1; number <= 9; ++number) {
        file = Join({file, Jbig2File::Segment(number, 52, {})});
        references.push_back(number);
    }
    // The retain bits of ten segments take two bytes.
    const Bytes data = Join({Jbig2File::RegionInformation(19, 7, 0, 0, 0), region.data});
    const Bytes good = Join({file, Jbig2File::Segment(12, 38, data, references, Big32({1}))});
    EXPECT_TRUE(LookAlike(ToPicture(Decode(good, CA_ImageFormat_Jbig2)),
                          ToPicture(Decode(Encode(region.picture, CA_ImageFormat_Jbig2)))));

    // Segments that are missing, or that come later, are no reference.
    for (const std::uint8_t wrong : {11, 12, 13}) {
        references.back() = wrong;
        EXPECT_FALSE(Decode(Join({file, Jbig2File::Segment(12, 38, data, references, Big32({1}))}),
                            CA_ImageFormat_Jbig2))
            << int(wrong);
    }
}

// A refinement region coded from the pixels it should decode to, for the decoder to read back:
// each pixel in the context of its neighbours in the region and in the reference (T.88, figures 12
// and 13, with the adaptive pixels of template 0 where they usually lie), and, with typical
// prediction, each row whose pixels the reference predicts coded as that one bit (6.3.5.6).
class RefinementWriter {
public:
    using Pixels = std::vector<std::vector<int>>;

    static Bytes Code(const Pixels& reference, const Pixels& target, int templateId,
                      bool prediction) {
        // The neighbours in the order of the decoder's contexts, the first bit the highest.
        struct Neighbour {
            bool inReference;
            int x, y;
        };
        const std::vector<Neighbour> neighbours =
            templateId == 0
                ? std::vector<Neighbour>{{false, -1, -1}, {false, 0, -1}, {false, 1, -1},
                                         {false, -1, 0},  {true, -1, -1}, {true, 0, -1},
                                         {true, 1, -1},   {true, -1, 0},  {true, 0, 0},
                                         {true, 1, 0},    {true, -1, 1},  {true, 0, 1},
                                         {true, 1, 1}}
                : std::vector<Neighbour>{{false, -1, -1}, {false, 0, -1}, {false, 1, -1},
                                         {false, -1, 0},  {true, 0, -1},  {true, -1, 0},
                                         {true, 0, 0},    {true, 1, 0},   {true, 0, 1},
                                         {true, 1, 1}};
        const auto at = [](const Pixels& pixels, int x, int y) {
            return y >= 0 && y < std::ssize(pixels) && x >= 0 && x < std::ssize(pixels[y])
                       ? pixels[y][x]
                       : 0;
        };
        const auto context = [&](int x, int y) {
            unsigned int value = 0;
            for (const Neighbour& n : neighbours)
                value = value << 1 | at(n.inReference ? reference : target, x + n.x, y + n.y);
            return value;
        };
        // The context of a row's bit is the one in which only the reference's pixel under the
        // pixel is set.
        unsigned int typical = 0;
        for (const Neighbour& n : neighbours)
            typical = typical << 1 | (n.inReference && n.x == 0 && n.y == 0);
        // Where the reference's pixel and all eight around it agree, it predicts the pixel.
        const auto predicted = [&](int x, int y) -> std::optional<int> {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    sum += at(reference, x + dx, y + dy);
            }
            return sum == 0 ? std::optional(0) : sum == 9 ? std::optional(1) : std::nullopt;
        };

        std::vector<MqContext> contexts(std::size_t{1} << neighbours.size(), MqContext{});
        MqEncoder encoder;
        bool typicalRow = false;
        for (int y = 0; y < std::ssize(target); ++y) {
            const int width = static_cast<int>(target[y].size());
            bool typicalNow = prediction;
            for (int x = 0; x < width && typicalNow; ++x)
                typicalNow = predicted(x, y).value_or(target[y][x]) == target[y][x];
            if (prediction) {
                encoder.Encode(contexts[typical], typicalNow != typicalRow);
                typicalRow = typicalNow;
            }
            for (int x = 0; x < width; ++x) {
                if (!typicalRow || !predicted(x, y))
                    encoder.Encode(contexts[context(x, y)], target[y][x]);
            }
        }
        const Buffer<std::uint8_t> coded = encoder.Finish();
        const std::uint8_t flags = static_cast<std::uint8_t>(templateId | prediction << 1);
        Bytes data = templateId == 0 ? Bytes{flags, 0xFF, 0xFF, 0xFF, 0xFF} : Bytes{flags};
        data.insert(data.end(), coded.begin(), coded.end());
        return data;
    }
};

TEST_F(Jbig2Page, RefinesWithEitherTemplateToThePageThatItCodes) {
    // The reference, an intermediate region of shapes and lone dots, and what the refinement
    // makes of it: the reference with rows of changes, a black block where it has none and a row
    // of it wiped out, so that some rows are typical and others not.
    DibPtr shapes = MakeGradient(61, 47, CA_DibFormat_Mask1);
    std::minstd_rand random(11);
    for (int y = 0; y < 47; y += 2) {
        for (int x = 0; x < 61; x += 2) {
            if (random() % 7 == 0)
                shapes->GetScanline(y)[x / 8] ^= static_cast<std::uint8_t>(0x80 >> x % 8);
        }
    }
    const CodedRegion region = CodeRegion(std::move(shapes));
    const DibPtr decoded = Decode(Encode(region.picture, CA_ImageFormat_Jbig2));
    ASSERT_TRUE(decoded);
    RefinementWriter::Pixels reference(47, std::vector<int>(61));
    for (int y = 0; y < 47; ++y) {
        for (int x = 0; x < 61; ++x)
            reference[y][x] = Black(decoded, x, y);
    }
    RefinementWriter::Pixels target = reference;
    for (const int y : {3, 4, 20, 33})
        for (int x = 0; x < 61; ++x)
            target[y][x] ^= random() % 5 == 0;
    for (int y = 10; y < 16; ++y)
        for (int x = 40; x < 55; ++x)
            target[y][x] = 1;
    std::fill(target[40].begin(), target[40].end(), 0);

    for (const int templateId : {0, 1}) {
        for (const bool prediction : {false, true}) {
            SCOPED_TRACE(testing::Message() << templateId << prediction);
            const Bytes file =
                Join({Jbig2File::Header(), Jbig2File::PageInformation(61, 47),
                      Jbig2File::Segment(
                          1, 36, Join({Jbig2File::RegionInformation(61, 47, 0, 0, 0), region.data}),
                          {0x01}),
                      Jbig2File::Segment(
                          2, 42,
                          Join({Jbig2File::RegionInformation(61, 47, 0, 0, 0),
                                RefinementWriter::Code(reference, target, templateId, prediction)}),
                          {0x20, 1})});
            const DibPtr page = Decode(file, CA_ImageFormat_Jbig2);
            ASSERT_TRUE(page);
            for (int y = 0; y < 47; ++y) {
                for (int x = 0; x < 61; ++x)
                    ASSERT_EQ(Black(page, x, y), target[y][x]) << x << "," << y;
            }
        }
    }
}

// Random bytes decode to some picture, and every decoder that follows T.88 to the same one, so
// jbig2dec checks each procedure in its every branch. There are more bytes than the pixels use.
class Jbig2Random : public Jbig2Page {
protected:
    Picture DecodeWithProgram(const Bytes& file) const { return Jbig2decPage(folder, file); }

    // Without a marker among them.
    static Bytes RandomData(unsigned int seed) {
        std::minstd_rand random(seed);
        Bytes data(4000);
        for (std::uint8_t& byte : data)
            byte = static_cast<std::uint8_t>(random() % 255);
        return data;
    }

    // Open to every operator, and white unless said otherwise.
    static Bytes Page(std::uint32_t width, std::uint32_t height,
                      std::initializer_list<Bytes> segments, std::uint8_t flags = 0x40) {
        return Join({Jbig2File::Header(), Jbig2File::PageInformation(width, height, flags),
                     Join(segments), Jbig2File::Segment(99, 49, {})});
    }

    static Bytes Generic(std::uint32_t number, std::uint32_t side, std::uint32_t x, std::uint32_t y,
                         std::uint8_t combination, const Bytes& flagsAndAdaptive,
                         unsigned int seed) {
        return Jbig2File::Segment(number, 38,
                                  Join({Jbig2File::RegionInformation(side, side, x, y, combination),
                                        flagsAndAdaptive, RandomData(seed)}));
    }
};

TEST_F(Jbig2Random, DecodesGenericRegionsAsJbig2decDoes) {
    // Templates with their usual adaptive pixels and with others, with typical prediction.
    const Bytes variants[] = {
        {0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE},
        {0x08, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE},
        {0x00, 0xF9, 0x00, 0x05, 0xFB, 0x80, 0x80, 0x00, 0xFF},
        {0x02, 3, 0xFF},
        {0x0A, 0xF0, 0xFD},
        {0x04, 2, 0xFF},
        {0x0C, 0x7F, 0xFE},
        {0x06, 2, 0xFF},
        {0x0E, 0xFF, 0x00},
    };
    for (const Bytes& variant : variants) {
        SCOPED_TRACE(&variant - variants);
        const Bytes file = Page(77, 70, {Generic(1, 70, 3, 0, 0, variant, 1)});
        EXPECT_TRUE(
            LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), DecodeWithProgram(file)));
    }
}

TEST_F(Jbig2Random, RefinesThePageAsJbig2decDoes) {
    // Template 0 with its usual and other adaptive pixels, with and without typical prediction,
    // and template 1 without. The page is drawn first, and the refinement replaces it. (Where a
    // refinement covers a part of the page only, jbig2dec reads the reference beyond that part,
    // where T.88 has none; and it tells typical rows of template 1 in another context than T.88,
    // so that case is checked against a page of known pixels below.)
    const Bytes variants[] = {
        {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {0x02, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x02, 0xFE, 0x01, 0x01}, {0x02, 0xFD, 0x00, 0xFE, 0x02},
        {0x00, 0xFE, 0xFF, 0x03, 0xFF}, {0x00, 0x01, 0xFF, 0xFD, 0x00},
        {0x00, 0x05, 0xFF, 0xFE, 0x01}, {0x01},
    };
    const Bytes page = Generic(1, 60, 0, 0, 0, {0x08, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}, 2);
    for (const Bytes& variant : variants) {
        SCOPED_TRACE(&variant - variants);
        const Bytes refinement = Jbig2File::Segment(
            2, 42, Join({Jbig2File::RegionInformation(60, 60, 0, 0, 4), variant, RandomData(3)}));
        // Also a black page, whose rows are not stored until the end.
        for (const Bytes& file :
             {Page(60, 60, {page, refinement}), Page(60, 60, {refinement}, 0x44)})
            EXPECT_TRUE(
                LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), DecodeWithProgram(file)));
    }
}

TEST_F(Jbig2Random, DecodesDataThatEndEarlyToTheEndOfTheRegionAsJbig2decDoes) {
    // An encoder may leave out the end of its data, which T.88 makes up as ones for as long as the
    // region goes on: down to a region whose data are the marker alone, and a refinement whose
    // data end a few rows in.
    const Bytes marker = {0xFF, 0xAC};
    const auto start = [](unsigned int seed, std::size_t size) {
        Bytes data = RandomData(seed);
        data.resize(size);
        return Join({data, {0xFF, 0xAC}});
    };
    const Bytes generic[] = {
        {0x00, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE},
        {0x08, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE},
        {0x02, 3, 0xFF},
        {0x0C, 2, 0xFF},
    };
    for (const Bytes& variant : generic) {
        SCOPED_TRACE(&variant - generic);
        for (const Bytes& data : {marker, start(6, 40)}) {
            const Bytes file =
                Page(399, 400,
                     {Jbig2File::Segment(
                         1, 38,
                         Join({Jbig2File::RegionInformation(399, 400, 0, 0, 0), variant, data}))});
            EXPECT_TRUE(
                LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), DecodeWithProgram(file)));
        }
    }
    const Bytes page =
        Generic(1, 200, 0, 0, 0, {0x08, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}, 7);
    for (const std::uint8_t flags : {0x00, 0x02}) {
        const Bytes refinement =
            Jbig2File::Segment(2, 42,
                               Join({Jbig2File::RegionInformation(200, 200, 0, 0, 4),
                                     {flags, 0xFF, 0xFF, 0xFF, 0xFF},
                                     start(8, 60)}));
        const Bytes file = Page(200, 200, {page, refinement});
        EXPECT_TRUE(
            LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), DecodeWithProgram(file)))
            << int(flags);
    }
}

TEST_F(Jbig2Random, DrawsHalftonesAsJbig2decDoes) {
    // Eight patterns of 4 by 4, on grids that skip the cells off the region or not, turned or
    // not, drawn with each operator.
    const Bytes patterns = Jbig2File::Segment(
        1, 16, Join({{0x00, 4, 4}, Big32({7}), {0xFF, 0xFD, 0, 0, 0, 0, 0, 0}, RandomData(4)}));
    struct Grid {
        std::uint8_t flags;
        std::int32_t x, y;
        std::uint16_t stepX, stepY;
    };
    const Grid grids[] = {{0x00, 0, 0, 4 << 8, 0},          {0x08, -700, -300, 4 << 8, 0},
                          {0x0A, -1000, 800, 0x380, 0x1C0}, {0x1C, 256, 0, 0x300, 0x200},
                          {0x24, 0, -512, 0x400, 0x80},     {0x38, 0, 0, 0x200, 0x300},
                          {0x42, 300, 300, 0x3C0, 0x100}};
    for (const Grid& grid : grids) {
        SCOPED_TRACE(&grid - grids);
        const Bytes halftone =
            Jbig2File::Segment(2, 22,
                               Join({Jbig2File::RegionInformation(50, 45, 4, 6, 0),
                                     {grid.flags},
                                     Big32({16, 15, grid.x, grid.y}),
                                     {static_cast<std::uint8_t>(grid.stepX >> 8),
                                      static_cast<std::uint8_t>(grid.stepX),
                                      static_cast<std::uint8_t>(grid.stepY >> 8),
                                      static_cast<std::uint8_t>(grid.stepY)},
                                     RandomData(5)}),
                               {0x20, 1});
        const Bytes file = Page(60, 60, {patterns, halftone});
        EXPECT_TRUE(
            LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), DecodeWithProgram(file)));
    }

    // A region that begins black stays so under OR, whatever its cells (jbig2dec begins white).
    const Bytes black = Jbig2File::Segment(2, 22,
                                           Join({Jbig2File::RegionInformation(50, 45, 4, 6, 0),
                                                 {0x82},
                                                 Big32({16, 15, 300, 300}),
                                                 {0x03, 0xC0, 0x01, 0x00},
                                                 RandomData(5)}),
                                           {0x20, 1});
    const DibPtr page = Decode(Page(60, 60, {patterns, black}), CA_ImageFormat_Jbig2);
    ASSERT_TRUE(page);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(Black(page, x, y), x >= 4 && x < 54 && y >= 6 && y < 51) << x << "," << y;
    }
}

// Files of a few bytes that claim huge sizes. What decoding them costs is in proportion to the
// page that they describe.
class Jbig2Hostile : public Jbig2Page {
protected:
    static constexpr std::uint32_t kSide = 20'000;

    static Bytes OnPage(std::initializer_list<Bytes> segments) {
        return Join(
            {Jbig2File::Header(), Jbig2File::PageInformation(kSide, kSide), Join(segments)});
    }
};

TEST_F(Jbig2Hostile, DecodesRegionsThatTheDataCannotFillToTheirLastRowAsJbig2decDoes) {
    // T.88 reads ones past the end of the data for as long as a region goes on, so a region
    // costs its area whatever its data, and no more: it is drawn once, beside the page.
    constexpr std::uint32_t kSmallSide = 2000;
    constexpr std::size_t kSmallPageBytes = std::size_t{(kSmallSide + 31) / 32 * 4} * kSmallSide;
    const auto onPage = [&](std::uint8_t flags, std::initializer_list<Bytes> segments) {
        return Join({Jbig2File::Header(), Jbig2File::PageInformation(kSmallSide, kSmallSide, flags),
                     Join(segments), Jbig2File::Segment(9, 49, {})});
    };
    const Bytes information = Jbig2File::RegionInformation(kSmallSide, kSmallSide, 0, 0, 0);
    const Bytes nominal = {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE};
    const Bytes wide = Join(
        {Jbig2File::RegionInformation(1'200'000, 8, 0, 0, 0), {0x02, 0x03, 0xFF}, {0xFF, 0xAC}});
    const Bytes files[] = {
        // Arithmetic coding without data, with and without typical prediction.
        onPage(0, {Jbig2File::Segment(1, 38, Join({information, {0x00}, nominal, {0xFF, 0xAC}}))}),
        onPage(0, {Jbig2File::Segment(1, 38, Join({information, {0x08}, nominal, {0xFF, 0xAC}}))}),
        // The same twice over, and of a far greater width than the page.
        onPage(0, {Jbig2File::Segment(1, 38, wide), Jbig2File::Segment(2, 38, wide)}),
        // A refinement of the whole page, which is its own reference and is not copied.
        onPage(0, {Jbig2File::Segment(
                      1, 43, Join({information, {0x00, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xAC}}))}),
        // Sixteen white rows of fax coding.
        onPage(0, {Jbig2File::Segment(1, 38, Join({information, {0x01}, {0xFF, 0xFF}}))}),
        // A black page, XOR by default but open to others, and a region that replaces all of it
        // below its top row with what a few bytes begin.
        onPage(0x56, {Jbig2File::Segment(
                         1, 38,
                         Join({Jbig2File::RegionInformation(kSmallSide, kSmallSide, 0, 112, 4),
                               {0x06, 0x02, 0xFF, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xAC}}))}),
    };
    for (const Bytes& file : files) {
        SCOPED_TRACE(&file - files);
        EXPECT_TRUE(
            LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), Jbig2decPage(folder, file)));
    }
    EXPECT_LT(memory.PeakBytes(), 2 * kSmallPageBytes + (1 << 20));
}

TEST_F(Jbig2Hostile, FailsOnABlackPageThatAWhiteRegionWouldClearWithoutClearingIt) {
    // Found by fuzzing: a black page of 90,000 by 90,000 pixels that a fax-coded region clears by
    // AND, which turns the rows not stored white at no cost, then a damaged segment.
    const Bytes file = {
        0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x30, 0x00, 0x01, 0x00, 0x00, 0x00, 0x13, 0x00, 0x01, 0x5F, 0x90, 0x00, 0x01,
        0x5F, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x01, 0x26, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x5F, 0x90, 0x00, 0x01,
        0x5F, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x03, 0x80, 0x78,
        0x03, 0x00, 0x80, 0x61, 0x00, 0x00, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0x12, 0x34,
        0x56, 0x78, 0xFF, 0xAC, 0x00, 0x00, 0x00, 0x02, 0x20, 0x82, 0x85, 0x4C, 0x36, 0x9A, 0xED,
        0x2B, 0xA0, 0xAD, 0x51, 0x00, 0x00, 0x00, 0x8D, 0x00, 0x00, 0x01, 0x90, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xA2, 0x64, 0x14, 0x0A, 0x50, 0xB0, 0xC9, 0xB1,
        0x98, 0x69, 0x6A, 0xE1, 0x84, 0x9B, 0xD3, 0xD8, 0x61, 0x36, 0x8E, 0x01, 0x00, 0x00, 0x61,
        0x20, 0x82, 0x85, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE, 0xAB, 0xF2, 0x90, 0xCF, 0xBD,
        0xA9, 0xA2, 0x2F, 0x7A, 0xB0, 0x88, 0xC6, 0x3A, 0x9B, 0x73, 0x26, 0x57, 0xD0, 0x79, 0x2C,
        0x51, 0x16, 0xD9, 0x65, 0xB5, 0xB9, 0x20, 0x4E, 0x27, 0xE5, 0xE4, 0x58, 0x86, 0x9E, 0x8A,
        0xFF, 0x79, 0x3D, 0xA4, 0x30, 0xF5, 0xEF, 0x7F, 0xF0, 0x1F, 0xF6, 0x7F, 0xE5, 0xAE, 0x7F,
        0x4D, 0x1A, 0xE5, 0x05, 0x50, 0x12, 0x49, 0x24, 0x00, 0x00, 0x13, 0x00, 0x00, 0x01, 0x8F,
        0xC0, 0x00, 0xAC, 0x1A, 0x49, 0x25, 0x49, 0x24, 0x61, 0x20, 0x00, 0x00, 0x80, 0xEE, 0xFF,
        0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F,
        0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0xAC, 0x00, 0x00, 0x00, 0x03, 0x27, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x4F, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x92, 0x49, 0x2A, 0x49, 0x24, 0x92, 0x49, 0x2D,
        0x24, 0x92, 0x49, 0x24, 0xA2, 0x92, 0x49, 0x24, 0x92, 0x54, 0x92, 0x49, 0x24, 0x92, 0x80,
        0x08, 0x00, 0x80, 0x00, 0x00, 0x00, 0x03, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_FALSE(Decode(file, CA_ImageFormat_Jbig2));
    EXPECT_LT(memory.PeakBytes(), 64U << 20);
}

// All regions of a page together decode at most four times its area and 2^24 pixels more, rows
// that repeat, pixels that a reference predicts and the gray values of halftones included; a file
// that asks for more is refused before it is decoded.
TEST_F(Jbig2Hostile, RefusesRegionsBeyondAFewTimesThePage) {
    const auto file = [](std::uint32_t side, std::initializer_list<Bytes> segments) {
        return Join({Jbig2File::Header(), Jbig2File::PageInformation(side, side), Join(segments),
                     Jbig2File::Segment(99, 49, {})});
    };
    // Intermediate regions of 2^20 pixels on a page of 16 by 16 that no segment refers to: 16
    // of them fit the budget, 17 do not.
    const auto regions = [](std::uint32_t count) {
        Bytes all;
        for (std::uint32_t number = 1; number <= count; ++number) {
            all = Join(
                {all, Jbig2File::Segment(number, 36,
                                         Join({Jbig2File::RegionInformation(1024, 1024, 0, 0, 0),
                                               {0x02, 0x03, 0xFF, 0xFF, 0xAC}}))});
        }
        return all;
    };
    EXPECT_TRUE(Decode(file(16, {regions(16)}), CA_ImageFormat_Jbig2));
    EXPECT_FALSE(Decode(file(16, {regions(17)}), CA_ImageFormat_Jbig2));
    // The same on a page of 1024 by 1024, four times whose area is more than the budget's constant.
    EXPECT_TRUE(Decode(file(1024, {regions(20)}), CA_ImageFormat_Jbig2));

    // A refinement region of 16384 by 16384 pixels over that small page, with typical prediction,
    // where a row that the reference predicts costs no data; and ten more after it.
    const auto refinement = [](std::uint32_t number) {
        return Jbig2File::Segment(number, 40,
                                  Join({Jbig2File::RegionInformation(16384, 16384, 0, 0, 0),
                                        {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xAC}}));
    };
    EXPECT_FALSE(Decode(file(16, {refinement(1)}), CA_ImageFormat_Jbig2));
    EXPECT_FALSE(Decode(file(16, {refinement(1), refinement(2), refinement(3), refinement(4),
                                  refinement(5), refinement(6), refinement(7), refinement(8),
                                  refinement(9), refinement(10), refinement(11)}),
                        CA_ImageFormat_Jbig2));

    // A halftone of a page of 64 by 64 over a grid of 2^24 by 100 cells, whose two planes of
    // gray values are coded whole, in white rows of fax coding that take a bit each.
    const Bytes patterns =
        Jbig2File::Segment(1, 16, Join({{0x00, 1, 1}, Big32({3}), {0xFF, 0xAC}}), {0x01});
    const auto halftone = [](std::uint32_t columns) {
        return Jbig2File::Segment(2, 22,
                                  Join({Jbig2File::RegionInformation(64, 64, 0, 0, 0),
                                        {0x01},
                                        Big32({columns, 100, 0, 0}),
                                        {0x01, 0x00, 0x00, 0x00},
                                        Bytes(13, 0xFF)}),
                                  {0x20, 1});
    };
    EXPECT_TRUE(Decode(file(64, {patterns, halftone(64)}), CA_ImageFormat_Jbig2));
    EXPECT_FALSE(Decode(file(64, {patterns, halftone(1 << 24)}), CA_ImageFormat_Jbig2));
    EXPECT_LT(memory.PeakBytes(), 16U << 20);
}

TEST_F(Jbig2Hostile, GrowsAStripedPageOfUnknownHeightByAStripeAtMost) {
    // Found by fuzzing: a page that grows in stripes of at most 100 rows, where one region claims
    // four million rows, which made the page as high and cost seconds. Its rows below its stripe
    // cannot show, nor can a region below the stripe; the page is as high as its stripes. A page
    // of unknown height that does not say that it is striped, as it must, grows by at most the
    // tallest stripe that it could have said.
    const auto file = [](std::uint32_t secondHeight, std::uint32_t thirdTop,
                         std::uint8_t striping = 0x80) {
        const auto region = [](std::uint32_t number, std::uint32_t height, std::uint32_t y) {
            return Jbig2File::Segment(number, 38,
                                      Join({Jbig2File::RegionInformation(399, height, 0, y, 0),
                                            {0x00, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE},
                                            Big32({0x12345678U * number, 0x9ABCDEF0U})}));
        };
        const auto endOfStripe = [](std::uint32_t number, std::uint32_t row) {
            return Jbig2File::Segment(number, 50, Big32({row}));
        };
        return Join(
            {Jbig2File::Header(),
             // Of unknown height, in stripes of 100 rows at most.
             Jbig2File::Segment(0, 48, Join({Big32({399, -1, 0, 0}), {0x00, striping, 100}})),
             region(1, 100, 0), endOfStripe(2, 99), region(3, secondHeight, 100),
             region(4, 100, thirdTop), endOfStripe(5, 199), Jbig2File::Segment(6, 49, {})});
    };
    const DibPtr page = Decode(file(100, 150), CA_ImageFormat_Jbig2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetHeight(), 200);
    const DibPtr grown = Decode(file(4'000'000, 1'000'000), CA_ImageFormat_Jbig2);
    ASSERT_TRUE(grown);
    // The third region draws nothing, and the second only its first 100 rows.
    const DibPtr firstTwo = Decode(file(100, 1'000'000), CA_ImageFormat_Jbig2);
    EXPECT_TRUE(LookAlike(ToPicture(grown), ToPicture(firstTwo)));
    EXPECT_FALSE(LookAlike(ToPicture(page), ToPicture(firstTwo)));
    EXPECT_LT(memory.PeakBytes(), 1U << 20);
    const DibPtr unsaid = Decode(file(4'000'000, 1'000'000, 0x00), CA_ImageFormat_Jbig2);
    ASSERT_TRUE(unsaid);
    EXPECT_EQ(unsaid->GetHeight(), 100 + 0x7FFF);
}

TEST_F(Jbig2Hostile, DecodesNothingOfAPageThatNoBitmapCanHold) {
    // Found by fuzzing: a page of unknown height whose last stripe ends a billion rows down, which
    // no bitmap holds, after a region of 3 million by 100 pixels that took seconds to decode.
    const Bytes file =
        Join({Jbig2File::Header(),
              Jbig2File::Segment(0, 48, Join({Big32({399, -1, 0, 0}), {0x00, 0x80, 100}})),
              Jbig2File::Segment(1, 38,
                                 Join({Jbig2File::RegionInformation(3'000'000, 100, 0, 0, 0),
                                       {0x00, 0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE},
                                       {0xFF, 0xAC}})),
              Jbig2File::Segment(2, 50, Big32({1U << 30})), Jbig2File::Segment(3, 49, {})});
    EXPECT_FALSE(Decode(file, CA_ImageFormat_Jbig2));
    EXPECT_LT(memory.PeakBytes(), 1U << 20);
}

TEST_F(Jbig2Hostile, KeepsAnIntermediateRegionOnlyWhileALaterSegmentMayReferToIt) {
    const CodedRegion region = CodeRegion(MakeGradient(19, 7, CA_DibFormat_Mask1));
    const Bytes refinementData = Join({Jbig2File::RegionInformation(19, 7, 0, 0, 0),
                                       {0x00, 0xFF, 0xFF, 0xFF, 0xFF},
                                       {0x12, 0x34, 0x56, 0x78, 0xFF, 0xAC}});
    const auto file = [&](std::uint8_t retainRegion, std::uint8_t retainFirst) {
        return Join({Jbig2File::Header(), Jbig2File::PageInformation(19, 7),
                     Jbig2File::Segment(
                         1, 36, Join({Jbig2File::RegionInformation(19, 7, 0, 0, 0), region.data}),
                         {retainRegion}),
                     Jbig2File::Segment(2, 42, refinementData,
                                        {static_cast<std::uint8_t>(0x20 | retainFirst), 1}),
                     Jbig2File::Segment(3, 42, refinementData, {0x20, 1})});
    };
    // The region says that it is referred to, and the first refinement that it is again.
    EXPECT_TRUE(Decode(file(0x01, 0x02), CA_ImageFormat_Jbig2));
    // Either says otherwise, and the second refinement refers to what is gone.
    EXPECT_FALSE(Decode(file(0x01, 0x00), CA_ImageFormat_Jbig2));
    EXPECT_FALSE(Decode(file(0x00, 0x02), CA_ImageFormat_Jbig2));
}

TEST_F(Jbig2Hostile, TakesSegmentsNumberedInEitherOrder) {
    // 90,000 profiles, which change nothing, numbered upwards and downwards.
    constexpr std::uint32_t kCount = 90'000;
    Bytes upwards = Join({Jbig2File::Header(), Jbig2File::PageInformation(16, 16)});
    Bytes downwards =
        Join({Jbig2File::Header(),
              Jbig2File::Segment(kCount + 1, 48, Join({Big32({16, 16, 0, 0}), {0, 0, 0}}))});
    for (std::uint32_t i = 1; i <= kCount; ++i) {
        const Bytes up = Jbig2File::Segment(i, 52, {});
        const Bytes down = Jbig2File::Segment(kCount + 1 - i, 52, {});
        upwards.insert(upwards.end(), up.begin(), up.end());
        downwards.insert(downwards.end(), down.begin(), down.end());
    }
    EXPECT_TRUE(Decode(upwards, CA_ImageFormat_Jbig2));
    EXPECT_TRUE(Decode(downwards, CA_ImageFormat_Jbig2));
}

TEST_F(Jbig2Hostile, DrawsOnlyTheGridRowsThatTouchTheRegion) {
    // Found by fuzzing: billions of grid rows, of which few or none come near the region.
    const Bytes patterns =
        Jbig2File::Segment(1, 16, Join({{0x00, 16, 16}, Big32({0}), {0xFF, 0xAC}}));
    const auto halftone = [&](std::uint32_t x) {
        const Bytes grid = Join({{0xE3},
                                 Big32({0xE3E3E3E3, 0xE3E3E3E3, -471604253, -471604253}),
                                 {0xE3, 0xE3, 0xE3, 0xE3},
                                 {0xFF, 0xFF}});
        return Jbig2File::Segment(
            2, 23, Join({Jbig2File::RegionInformation(399, 400, x, 0, 0), grid}), {0x20, 1});
    };
    const Bytes page = Join({Jbig2File::Header(), Jbig2File::PageInformation(399, 400)});
    for (const std::uint32_t x : {0U, 3823363043U}) {
        const DibPtr dib = Decode(Join({page, patterns, halftone(x)}), CA_ImageFormat_Jbig2);
        ASSERT_TRUE(dib) << x;
        EXPECT_EQ(dib->GetWidth(), 399);
    }
}

TEST_F(Jbig2Hostile, RefusesAHalftoneGridThatPilesCellsOnOnePlace) {
    const Bytes patterns =
        Jbig2File::Segment(1, 16, Join({{0x00, 8, 8}, Big32({0}), {0xFF, 0xAC}}));
    const auto halftone = [&](std::uint32_t cells, std::uint16_t step) {
        const Bytes grid =
            Join({{0x00},
                  Big32({cells, cells, 0, 0}),
                  {static_cast<std::uint8_t>(step >> 8), static_cast<std::uint8_t>(step), 0, 0},
                  {0xFF, 0xAC}});
        return Jbig2File::Segment(
            2, 22, Join({Jbig2File::RegionInformation(800, 800, 0, 0, 0), grid}), {0x20, 1});
    };
    // One pattern codes no gray values, so every cell is drawn: a grid that lies 8 pixels apart,
    // and one that lies nowhere apart.
    EXPECT_TRUE(Decode(OnPage({patterns, halftone(100, 8 << 8)}), CA_ImageFormat_Jbig2));
    EXPECT_FALSE(Decode(OnPage({patterns, halftone(10'000, 0)}), CA_ImageFormat_Jbig2));
}

}  // namespace
}  // namespace tessel::test
