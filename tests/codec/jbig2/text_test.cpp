// Symbol dictionaries and text regions, through the whole decoder.

#include <chrono>

#include "codec/jbig2/fixtures.h"
#include "codec/jbig2/page.h"
#include "codec/mq_encoder.h"
#include "support/jbig2_text_writer.h"

namespace tessel::test {
namespace {

// Runs the text tests against two references: jbig2dec, which reads a written file independently,
// and a picture drawn straight from the page without a codec. Tests take the program's first page
// with at(0), which throws when there is no page and so fails the test instead of reading past the
// vector.
class Jbig2Text : public CodecTest {
protected:
    std::vector<Picture> DecodeWithProgram(const Bytes& file) const {
        return Jbig2decPages(folder, file);
    }
};

// Makes the reference picture without any decoder: the page's glyphs are drawn directly, and each
// set pixel becomes opaque black, each clear one white. Tests pass the coding along where it bears
// on the drawing, such as the operator or the background, and otherwise leave it out.
Picture DrawnPicture(const Jbig2TextPage& page, const Jbig2TextCoding& coding = {}) {
    const std::vector<std::uint8_t> pixels = DrawJbig2TextPage(page, coding);
    Picture picture = {static_cast<int>(page.width), static_cast<int>(page.height), {}};
    for (const std::uint8_t pixel : pixels)
        picture.pixels.push_back(pixel ? 0xFF000000 : 0xFFFFFFFF);
    return picture;
}

TEST_F(Jbig2Text, DecodesThePagesOfTheExampleOfTheStandardAsJbig2decDoes) {
    TESSEL_CORPUS_FILE(file, "valid/annex-h.jbig2");
    const std::vector<Picture> pages = DecodeWithProgram(file);
    ASSERT_EQ(pages.size(), 3U);
    for (std::uint32_t index = 0; index < pages.size(); ++index)
        EXPECT_TRUE(LookAlike(ToPicture(DecodeJbig2Page(file, index)), pages[index])) << index;
    // The pages are numbered from 0, so 3 is the first number past the last page, and it must give
    // null.
    EXPECT_FALSE(DecodeJbig2Page(file, 3));
}

TEST_F(Jbig2Text, PlacesTextByEveryCornerAlongEitherDirection) {
    const Jbig2TextPage page = MakeJbig2TextPage(400, 240, 3);
    // Guards the test itself: on a page with hardly any text, wrong placement could go unnoticed.
    ASSERT_GT(page.placements.size(), 50U);
    // Drawn once for all 24 codings, since corner, direction and gap offset change only how the
    // positions are written, not where the glyphs end up.
    const Picture expected = DrawnPicture(page);
    for (const int corner : {0, 1, 2, 3}) {
        for (const bool transposed : {false, true}) {
            // Besides zero, these are the two ends of the signed five-bit range, where a mistake
            // in extending the sign would show.
            for (const int gapOffset : {0, -16, 15}) {
                SCOPED_TRACE(testing::Message() << corner << transposed << gapOffset);
                // The braces fill the members by position, so a change to their order in
                // Jbig2TextCoding could change what is tested here without an error.
                const Bytes file =
                    WriteJbig2TextFile(page, {corner, transposed, gapOffset, transposed ? 0 : 3});
                EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
                EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
            }
        }
    }
}

TEST_F(Jbig2Text, ReadsHuffmanCodedTextWithTablesOfItsOwnAsJbig2decDoes) {
    Jbig2TextCoding coding;
    coding.huffman = true;
    const Jbig2TextPage pages[] = {MakeJbig2TextPage(900, 300, 5), MakeJbig2TextPage(160, 100, 6)};
    for (const Jbig2TextPage& page : pages) {
        ASSERT_GT(page.placements.size(), 3U);
        for (const int corner : {1, 2}) {
            // One coding object serves every round, so all three members have to be set each time,
            // or the second page would start with those of corner 2.
            coding.corner = corner;
            coding.transposed = corner == 2;
            coding.logStrips = corner == 2 ? 0 : 1;
            SCOPED_TRACE(testing::Message() << &page - pages << corner);
            const Bytes file = WriteJbig2TextFile(page, coding);
            const Picture expected = DrawnPicture(page);
            EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
            EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
        }
    }
}

TEST_F(Jbig2Text, CombinesGlyphsByEveryOperatorOnEitherBackground) {
    // Glyphs that overlap, so that the operators differ.
    Jbig2TextPage page = MakeJbig2TextPage(400, 240, 7);
    // Moves only every other glyph. Shifting all of them by 5 would keep the distances between
    // neighbours and make no new overlaps.
    for (std::size_t i = 0; i < page.placements.size(); i += 2)
        page.placements[i].x += 5;
    for (const int combination : {0, 1, 2, 3}) {
        for (const bool blackBackground : {false, true}) {
            for (const bool huffman : {false, true}) {
                SCOPED_TRACE(testing::Message() << combination << blackBackground << huffman);
                Jbig2TextCoding coding;
                coding.combination = combination;
                coding.blackBackground = blackBackground;
                coding.huffman = huffman;
                const Bytes file = WriteJbig2TextFile(page, coding);
                // Has to be drawn anew for each file, as both the operator and the background
                // change the result.
                const Picture expected = DrawnPicture(page, coding);
                EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
                EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
            }
        }
    }
}

// jbig2dec does not keep what a dictionary's coding has learnt.
TEST_F(Jbig2Text, TakesSymbolsAndWhatTheirCodingLearntFromAnEarlierDictionary) {
    Jbig2TextCoding coding;
    coding.twoDictionaries = true;
    const Jbig2TextPage page = MakeJbig2TextPage(400, 300, 4);
    ASSERT_GT(page.placements.size(), 50U);
    const Bytes file = WriteJbig2TextFile(page, coding);
    // The reference is drawn without the coding, because spreading the symbols over two
    // dictionaries must not alter the picture.
    EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), DrawnPicture(page)));
}

TEST_F(Jbig2Text, ReadsWrittenTextAsJbig2decDoes) {
    // A glyph is its width, height and pixels by rows; a placement is a glyph number, x and y. On
    // the 7 x 5 page, glyph 0 (3 x 2) at (5, 4) covers columns 5 to 7 and rows 4 to 5, of which
    // column 7 and row 5 fall outside. At (-1, -1) only two pixels of its lower row remain.
    const Jbig2TextPage pages[] = {
        MakeJbig2TextPage(640, 480, 1),
        MakeJbig2TextPage(333, 211, 2),
        // Glyphs that hang over every edge.
        {7,
         5,
         {{3, 2, {1, 1, 1, 1, 0, 1}}, {1, 4, {1, 0, 1, 1}}},
         {{0, -1, -1}, {0, 5, 4}, {1, 6, 2}, {1, 0, 3}, {0, 2, 1}}},
    };
    for (const Jbig2TextPage& page : pages) {
        SCOPED_TRACE(&page - pages);
        const Bytes file = WriteJbig2TextFile(page);
        const Picture expected = DrawnPicture(page);
        EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
    }
}

// A page whose last glyphs are earlier ones side by side, which a dictionary can code as an
// earlier symbol and the rest refined, and which some of the text uses.
Jbig2TextPage PageWithJoinedGlyphs(unsigned int seed) {
    Jbig2TextPage page = MakeJbig2TextPage(400, 240, seed);
    // Taken before anything is appended, so that numbers from count up belong to the joined
    // glyphs.
    const std::size_t count = page.glyphs.size();
    // Each glyph of the first quarter is joined to the first later one of equal height in that
    // quarter, if there is one, until four pairs are made.
    for (std::size_t a = 0, joined = 0; a < count / 4 && joined < 4; ++a) {
        for (std::size_t b = a + 1; b < count / 4; ++b) {
            const Jbig2Glyph& left = page.glyphs[a];
            const Jbig2Glyph& right = page.glyphs[b];
            if (left.height != right.height)
                continue;
            Jbig2Glyph both = {left.width + right.width, left.height, {}};
            for (std::uint32_t y = 0; y < left.height; ++y) {
                // Pixels are stored row by row, so row 2 of a glyph 5 wide starts at pixel 10.
                const auto row = [y](const Jbig2Glyph& glyph) {
                    return glyph.pixels.begin() + std::ptrdiff_t{y} * glyph.width;
                };
                both.pixels.insert(both.pixels.end(), row(left), row(left) + left.width);
                both.pixels.insert(both.pixels.end(), row(right), row(right) + right.width);
            }
            // Appending can move the whole vector, which ends the life of the references left and
            // right. Nothing may use them after this line, and the break sees to that.
            page.glyphs.push_back(std::move(both));
            ++joined;
            break;
        }
    }
    // Every fifth placement takes a joined glyph, in turn. With 80 glyphs and 4 joined ones,
    // placements 0, 5, 10 and 15 get 80 to 83, and placement 20 gets 80 again. At least one pair
    // must have been joined, or the remainder would be by zero.
    for (std::size_t i = 0; i < page.placements.size(); i += 5)
        page.placements[i].glyph =
            static_cast<std::uint32_t>(count + i / 5 % (page.glyphs.size() - count));
    return page;
}

// One way to refine. The four numbers are x and y of two adaptive pixels, which only template 0
// has; for template 1 they are zeros.
struct RefinementCase {
    int refinementTemplate;
    std::int8_t adaptive[4];
};
constexpr RefinementCase kRefinements[] = {
    {0, {-1, -1, -1, -1}},
    {0, {-2, -1, 1, 2}},
    {1, {0, 0, 0, 0}},
};

// jbig2dec reads the symbols of several refined parts of an arithmetic dictionary in template 1
// only; under Huffman coding it reads their symbol numbers through a table of codes, which only
// text regions have. Nor does it keep what a dictionary's coding has learnt.
TEST_F(Jbig2Text, CodesSymbolsOfADictionaryAsRefinementsAndAggregates) {
    const Jbig2TextPage page = PageWithJoinedGlyphs(8);
    ASSERT_GT(page.glyphs.size(), 70U);
    const Picture expected = DrawnPicture(page);
    // Makes 12 files that must all show the same picture. Just one of them, arithmetic with a
    // single dictionary and template 1, also goes to jbig2dec.
    for (const bool huffman : {false, true}) {
        for (const RefinementCase& refinement : kRefinements) {
            for (const bool twoDictionaries : {false, true}) {
                // Without int{} the stream would print the std::int8_t as a character, not as a
                // number.
                SCOPED_TRACE(testing::Message() << huffman << refinement.refinementTemplate
                                                << int{refinement.adaptive[0]} << twoDictionaries);
                Jbig2TextCoding coding;
                coding.huffman = huffman;
                coding.refineDictionary = true;
                coding.twoDictionaries = twoDictionaries;
                coding.refinementTemplate = refinement.refinementTemplate;
                std::copy_n(refinement.adaptive, 4, coding.refinementAdaptive);
                const Bytes file = WriteJbig2TextFile(page, coding);
                EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
                if (!huffman && !twoDictionaries && refinement.refinementTemplate == 1) {
                    EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
                }
            }
        }
    }
}

// jbig2dec places and sizes the refined symbols of Huffman-coded text as here, but decodes other
// pixels into them, and with template 0 it reads the adaptive pixels from elsewhere.
TEST_F(Jbig2Text, RefinesInstancesOfTextToTheSizeThatPlacesThem) {
    const Jbig2TextPage page = MakeJbig2TextPage(400, 240, 9);
    // The three values set two flags: 0 sets neither, 1 only huffman, 2 huffman and
    // standardRefinementTables.
    for (const int tables : {0, 1, 2}) {  // Arithmetic, Huffman with custom tables, standard ones.
        const bool huffman = tables > 0;
        for (const RefinementCase& refinement : kRefinements) {
            for (const int corner : {0, 1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << tables << refinement.refinementTemplate
                                                << int{refinement.adaptive[0]} << corner);
                Jbig2TextCoding coding;
                coding.huffman = huffman;
                coding.standardRefinementTables = tables == 2;
                coding.refineText = true;
                coding.corner = corner;
                coding.transposed = corner % 2 == 1;
                coding.logStrips = coding.transposed ? 0 : 2;
                // Runs from -2 to 1 with the corner, so negative, zero and positive offsets are
                // covered without a loop of their own.
                coding.gapOffset = corner - 2;
                coding.refinementTemplate = refinement.refinementTemplate;
                std::copy_n(refinement.adaptive, 4, coding.refinementAdaptive);
                const Bytes file = WriteJbig2TextFile(page, coding);
                const Picture expected = DrawnPicture(page, coding);
                EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
                if (!huffman) {
                    EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
                }
            }
        }
    }
}

TEST_F(Jbig2Text, GivesSymbolsThatTheTextDoesNotUseNoCode) {
    const Jbig2TextPage page = MakeJbig2TextPage(300, 200, 10);
    const Picture expected = DrawnPicture(page);
    // Runs of 3 to 10 symbols without a code, of 11 to 138, and of more.
    for (const int unused : {5, 150, 400}) {
        SCOPED_TRACE(unused);
        Jbig2TextCoding coding;
        // Needed for the test to mean anything: Huffman-coded text gives each symbol a code
        // length, which may be zero, while arithmetic coding has no such table.
        coding.huffman = true;
        // A single run covers at most 138 symbols, so 150 in a row take at least two runs and 400
        // at least three.
        coding.unusedSymbols = unused;
        const Bytes file = WriteJbig2TextFile(page, coding);
        EXPECT_TRUE(LookAlike(ToPicture(Decode(file, CA_ImageFormat_Jbig2)), expected));
        EXPECT_TRUE(LookAlike(DecodeWithProgram(file).at(0), expected));
    }
}

// Writes a dictionary of one symbol by hand, to ask for much work with few bytes.
class DictionaryWriter {
public:
    // The least of the longest kind of number.
    static constexpr int kLarge = 4436;

    Bytes WithBlankSymbol(int width, int emptyHeightClasses = 0) {
        constexpr int kHeight = 3;
        // Each round writes a height difference of 0 and at once the end of the class. The bits
        // repeat, the coder's estimates adapt to them, and so thousands of classes shrink to a few
        // bytes.
        for (int i = 0; i < emptyHeightClasses; ++i) {
            PutNumber(m_heights, 0);
            EndHeightClass();
        }
        // All numbers and pixels go into one coded stream, so they must be written in the order in
        // which a decoder asks for them: height, width, pixels, end of the class.
        PutNumber(m_heights, kHeight);
        PutNumber(m_widths, width);
        // One context is enough, because around every pixel of a blank symbol all neighbours are
        // blank and the decoder picks the same context each time.
        MqContext blank = {};
        for (int i = 0; i < width * kHeight; ++i)
            m_coder.Encode(blank, 0);
        EndHeightClass();
        // It exports its symbol: a run of none that it does not, then one.
        PutNumber(m_others, 0);
        PutNumber(m_others, 1);
        return Finish({0x08, 0x00});
    }

    // Symbols of no pixels, all exported.
    Bytes WithEmptySymbols(int count) {
        // All symbols share one class of height 0, and each differs from the one before by a width
        // of 0, so none has a pixel.
        PutNumber(m_heights, 0);
        for (int i = 0; i < count; ++i)
            PutNumber(m_widths, 0);
        EndHeightClass();
        return ExportingAll(count, count);
    }

    // Passes on all the symbols of the dictionary it refers to.
    Bytes PassingOn(int count) { return ExportingAll(count, 0); }

    // Ends where the parts of its large symbol should begin.
    Bytes WithSymbolOfParts(int parts, int side = kLarge) {
        // The side must be a number that PutNumber can write, hence the default of kLarge, the
        // smallest size above 3.
        PutNumber(m_heights, side);
        PutNumber(m_widths, side);
        PutNumber(m_others, parts);
        // Unlike the other dictionaries, this one asks for symbols made of refined parts (0x02)
        // and for refinement template 1 (0x10). That template has no adaptive pixels, so Finish
        // can write the same header for it.
        return Finish({0x18, 0x02});
    }

private:
    using Contexts = std::array<MqContext, 512>;

    // Codes the lowest count bits of a number, highest first, each in the context given by the
    // bits before it.
    void PutBits(Contexts& contexts, std::uint64_t bits, int count) {
        // The leading 1 marks how many bits have gone before. For 1000 the contexts are 1, 3, 6
        // and 12.
        unsigned int history = 1;
        while (count-- > 0) {
            const unsigned int bit = bits >> count & 1;
            m_coder.Encode(contexts[history], bit);
            // Below 256 this just appends the bit. From 256 up the history keeps its top bit and
            // the last eight bits, so it stays within the 512 contexts however long the number is.
            history = (history << 1 & 511) | (history & 256) | bit;
        }
    }

    // Below 4, or from kLarge up.
    void PutNumber(Contexts& contexts, int number) {
        // The short form is a sign, a 0 and two bits of value; the long form is a sign, five ones
        // and 32 bits that count from kLarge. So 40'000 is written as 35'564. A number between the
        // two forms, such as 5, would give 0101, which reads as the start of a longer kind.
        if (number < kLarge)
            PutBits(contexts, number, 4);
        else
            PutBits(contexts, (0b011111ULL << 32) + number - kLarge, 38);
    }

    // With a width of minus zero.
    void EndHeightClass() { PutBits(m_widths, 0b1000, 4); }

    // Export runs alternate between symbols left out and symbols exported, over those referred to
    // and the new ones together. A first run of 0 and a second of count therefore export them all.
    Bytes ExportingAll(int count, int newCount) {
        PutNumber(m_others, 0);
        PutNumber(m_others, count);
        return Finish({0x08, 0x00}, count, newCount);
    }

    // Template 2 with its adaptive pixel.
    Bytes Finish(const Bytes& flags, int exported = 1, int newCount = 1) {
        // Ends the coded data, so a writer is good for one dictionary; the tests make a new one
        // each time.
        const Buffer<std::uint8_t> coded = m_coder.Finish();
        return Join(
            {flags, {2, 0xFF}, Big32({exported, newCount}), Bytes(coded.begin(), coded.end())});
    }

    MqEncoder m_coder;
    Contexts m_heights = {};
    Contexts m_widths = {};
    // Serves for export runs and for the number of parts, which a decoder keeps apart. That works
    // because no dictionary written here holds both.
    Contexts m_others = {};
};

// Files in which a few bytes ask for much work. Where the end marker is all the data of a segment,
// the decoder makes up the rest.
class Jbig2TextWork : public LibraryTest {
protected:
    // The values go into the segment header as they are, so they must stay the type numbers of the
    // format.
    enum Type : std::uint8_t { kSymbols = 0, kText = 6 };

    // Segment 1 is a dictionary; the text refers to it when there is one.
    static Bytes Segment(Type type, const Bytes& data, bool referToDictionary = false) {
        // The upper three bits of the first byte count the references; here there is one, to
        // segment 1. A single 0 byte means none.
        const Bytes references = referToDictionary ? Bytes{1 << 5, 1} : Bytes{0};
        return Join({Big32({type == kSymbols ? 1 : 2}),
                     {type},
                     references,
                     {1},
                     Big32({std::ssize(data)}),
                     data});
    }

    // The count is 64 bits wide so that 0xFFFFFFFF can be passed without turning negative.
    static Bytes Text(std::int64_t instances, bool referToDictionary = true) {
        const Bytes fields = Join({Big32({100, 100, 0, 0}), {0, 0, 0}, Big32({instances})});
        return Segment(kText, Join({fields, {0xFF, 0xAC}}), referToDictionary);
    }

    static bool Decodes(int side, std::initializer_list<Bytes> segments) {
        // Big32({1, 0}) spans two fields: the page count that ends the file header, and number 0
        // of the page segment. That leaves 1 and 2 to the dictionary and the text.
        const Bytes start = Join({{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01},
                                  Big32({1, 0}),
                                  {48, 0, 1},
                                  Big32({19, side, side, 0, 0}),
                                  {0, 0, 0}});
        return DecodeJbig2Page(Join({start, Join(segments)}), 0) != nullptr;
    }
};

TEST_F(Jbig2TextWork, GivesUpOnEndlessEmptyHeightClasses) {
    // Shows that empty classes as such are allowed, so the refusal below must come from their
    // number.
    EXPECT_TRUE(Decodes(8, {Segment(kSymbols, DictionaryWriter().WithBlankSymbol(3, 1000))}));
    const Bytes endless = DictionaryWriter().WithBlankSymbol(3, 200'000);
    ASSERT_LT(endless.size(), 200U);
    EXPECT_FALSE(Decodes(8, {Segment(kSymbols, endless)}));
}

TEST_F(Jbig2TextWork, DoesNotBeginASymbolOfCountlessParts) {
    EXPECT_FALSE(Decodes(8, {Segment(kSymbols, DictionaryWriter().WithSymbolOfParts(1 << 30))}));
    // At one bit per pixel a symbol of 4436 x 4436 takes about 2.4 MB, so the bound also shows
    // that its bitmap was not requested.
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Jbig2TextWork, DoesNotBeginSymbolsThatDwarfThePage) {
    EXPECT_FALSE(
        Decodes(4096, {Segment(kSymbols, DictionaryWriter().WithSymbolOfParts(2, 12'000))}));
    // The page needs 2 MiB at one bit per pixel and the symbol 18 MB, so the bound admits the one
    // and not the other.
    EXPECT_LT(memory.LargestRequestSize(), 4U << 20);
}

TEST_F(Jbig2TextWork, DoesNotMultiplyMemoryThroughAChainOfDictionaries) {
    constexpr int kCount = 200'000;
    constexpr int kLinks = 30;
    // Segment numbers every dictionary 1, so a chain has to be put together by hand.
    Bytes file = Join({{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01},
                       Big32({1, 0}),
                       {48, 0, 1},
                       Big32({19, 8, 8, 0, 0}),
                       {0, 0, 0}});
    for (int number = 1; number <= kLinks; ++number) {
        // The first one has room in its data for all its symbols, which the others pass on.
        const Bytes data = number == 1
                               ? Join({DictionaryWriter().WithEmptySymbols(kCount), Bytes(300)})
                               : DictionaryWriter().PassingOn(kCount);
        // Each dictionary refers to the one just before it. The number fits into one byte, as
        // kLinks is only 30.
        const Bytes references = number == 1 ? Bytes{0} : Bytes{1 << 5, std::uint8_t(number - 1)};
        file = Join(
            {file, Big32({number}), {kSymbols}, references, {1}, Big32({std::ssize(data)}), data});
    }
    ASSERT_LT(file.size(), 2000U);
    // Whether the page decodes does not matter here, only the memory spent on the way.
    static_cast<void>(DecodeJbig2Page(file, 0));
    // The chain exports 30 x 200'000 = 6 million symbols in all, so a list of pointers for each
    // link would take 48 MB at eight bytes each.
    EXPECT_LT(memory.PeakBytes(), 16U << 20);
}

TEST_F(Jbig2TextWork, DrawsNoMoreTextThanItsDataCode) {
    const Bytes small = Segment(kSymbols, DictionaryWriter().WithBlankSymbol(3));
    const Bytes large = Segment(kSymbols, DictionaryWriter().WithBlankSymbol(40'000));
    EXPECT_TRUE(Decodes(100, {small, Text(10'000)}));
    // Each instance is 40'000 pixels wide on a page of 100, so nearly all of it lies outside;
    // 10'000 of them drawn in full would be 1.2 billion pixels.
    EXPECT_TRUE(Decodes(100, {large, Text(10'000)}));
    // The data run out long before, and what follows is not drawn.
    EXPECT_TRUE(Decodes(100, {large, Text(0xFFFFFFFF)}));
    EXPECT_LT(memory.LargestRequestSize(), 1U << 20);
}

TEST_F(Jbig2TextWork, RefusesSymbolsBeyondTheDictionary) {
    // Text without symbols is valid as long as it places none; a single instance would need a
    // symbol that does not exist.
    EXPECT_TRUE(Decodes(100, {Text(0, false)}));
    EXPECT_FALSE(Decodes(100, {Text(1, false)}));
}

}  // namespace
}  // namespace tessel::test
