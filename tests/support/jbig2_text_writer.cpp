/*
 * Writes a one-page JBIG2 file with a text region, draws the same page directly into pixels, and
 * makes up random pages for both, so that a decoder's result can be compared with the drawing.
 * WriteJbig2TextFile() sorts the glyphs into symbol dictionaries, gives each a number among the
 * exported symbols, and passes these numbers with the placements to the arithmetic or the Huffman
 * writer. The functions that make segment data code their numbers in the order in which a decoder
 * reads them, so their steps cannot be swapped. Adaptive contexts are passed by reference wherever
 * their statistics carry on from one bitmap or dictionary to the next.
 */
#include "support/jbig2_text_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <span>

#include "codec/mq_encoder.h"

namespace tessel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The integers of ITU-T T.88, A.2: a sign, a prefix that tells the range, then the offset in it.
class IntegerCoder {
public:
    // For 25, the size reaches the range that starts at 20, so after the sign 0 come the prefix
    // 110 and the offset 5 in six bits: 0 110 000101.
    void Encode(MqEncoder& coder, std::int64_t value) {
        struct Range {
            std::uint64_t low;
            int bits;
        };
        // Each range starts where the one before ends: 340 and twelve bits reach 4435, and the
        // last begins at 4436. An offset therefore fits the bits of its range.
        constexpr Range kRanges[] = {{0, 2}, {4, 4}, {20, 6}, {84, 8}, {340, 12}, {4436, 32}};
        // The history starts afresh with each integer, while the contexts keep what they have
        // learned.
        m_history = 1;
        PutBit(coder, value < 0);
        // Negated as an unsigned number, which is defined even for the lowest 64-bit value.
        const std::uint64_t size = value < 0 ? -static_cast<std::uint64_t>(value) : value;
        std::size_t range = 0;
        while (range + 1 < std::size(kRanges) && size >= kRanges[range + 1].low)
            ++range;
        for (std::size_t i = 0; i < range; ++i)
            PutBit(coder, 1);
        // Five ones already name the last range, so no zero follows them.
        if (range + 1 < std::size(kRanges))
            PutBit(coder, 0);
        const std::uint64_t offset = size - kRanges[range].low;
        for (int bit = kRanges[range].bits - 1; bit >= 0; --bit)
            PutBit(coder, offset >> bit & 1);
    }

    // Minus zero.
    void EncodeOutOfBand(MqEncoder& coder) {
        m_history = 1;
        // Sign 1, the prefix 0 of the first range, and the offset 00. Encode() cannot produce
        // this, because it gives zero the sign 0.
        for (const unsigned int bit : {1, 0, 0, 0})
            PutBit(coder, bit);
    }

private:
    void PutBit(MqEncoder& coder, unsigned int bit) {
        coder.Encode(m_contexts[m_history], bit);
        // The leading one tells histories of different lengths apart: after the bits 0 and 1 it is
        // 101 in binary. From the eighth bit on, bit 8 stays set and the lower bits hold the last
        // eight, so the index stays within 1 to 511.
        m_history = m_history < 256 ? m_history << 1 | bit : ((m_history << 1 | bit) & 511) | 256;
    }

    // The decoder keeps separate statistics for each kind of number, so each kind needs a coder of
    // its own, kept for the whole of the segment's data.
    std::array<MqContext, 512> m_contexts = {};
    unsigned int m_history = 1;
};

// Symbol numbers (A.3): plain bits, each in the context of those before it.
class SymbolIdCoder {
public:
    // With three bits, the histories used are 1, then 2 or 3, then 4 to 7, so eight contexts
    // suffice. A length of 0 means a single symbol, whose number Encode() codes with no bits.
    explicit SymbolIdCoder(int codeLength)
        : m_codeLength(codeLength), m_contexts(std::size_t{1} << codeLength) {}

    void Encode(MqEncoder& coder, std::uint32_t id) {
        unsigned int history = 1;
        for (int bit = m_codeLength - 1; bit >= 0; --bit) {
            const unsigned int value = id >> bit & 1;
            coder.Encode(m_contexts[history], value);
            history = history << 1 | value;
        }
    }

private:
    int m_codeLength;
    std::vector<MqContext> m_contexts;
};

// Template 0 with its adaptive pixels where T.88 suggests them, which makes the context three
// plain runs of neighbours:
//
//       15 14 13 12 11
//    10  9  8  7  6  5  4
//  3  2  1  0  X
constexpr std::int8_t kAdaptivePixels[] = {3, -1, -3, -1, 2, -2, -2, -2};

// Neighbours beyond the edges count as white. The coordinates are signed and wide, so that x - 4
// at the left edge is a negative number and does not wrap around.
unsigned int GlyphPixel(const Jbig2Glyph& glyph, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= glyph.width || y >= glyph.height)
        return 0;
    return glyph.pixels[y * glyph.width + x];
}

// The five, seven and four neighbours make a context of 16 bits, so `contexts` needs 65536
// entries. They lie above the pixel or to its left, which a decoder going row by row already
// knows. The glyph is coded without any mark at its end; its size has to be known from the
// dictionary.
void EncodeGlyph(MqEncoder& coder, std::span<MqContext> contexts, const Jbig2Glyph& glyph) {
    const auto pixel = [&glyph](std::int64_t x, std::int64_t y) { return GlyphPixel(glyph, x, y); };
    for (std::int64_t y = 0; y < glyph.height; ++y) {
        for (std::int64_t x = 0; x < glyph.width; ++x) {
            unsigned int context = 0;
            // The adaptive pixels (-2, -2) and (2, -2) are the ends of this run, as (-3, -1) and
            // (3, -1) are of the next. Other values in kAdaptivePixels would no longer match these
            // loops.
            for (int dx = -2; dx <= 2; ++dx)
                context = context << 1 | pixel(x + dx, y - 2);
            for (int dx = -3; dx <= 3; ++dx)
                context = context << 1 | pixel(x + dx, y - 1);
            for (int dx = -4; dx <= -1; ++dx)
                context = context << 1 | pixel(x + dx, y);
            coder.Encode(contexts[context], pixel(x, y));
        }
    }
}

// The neighbours of a refined pixel in the bitmap itself and in the reference, in the two
// refinement templates of ITU-T T.88; each template's adaptive pixels come after them.
struct Neighbour {
    int x, y;
};
constexpr Neighbour kRefinedNeighbours0[] = {{0, -1}, {1, -1}, {-1, 0}};
constexpr Neighbour kReferenceNeighbours0[] = {{0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                               {1, 0},  {-1, 1}, {0, 1},  {1, 1}};
constexpr Neighbour kRefinedNeighbours1[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
constexpr Neighbour kReferenceNeighbours1[] = {{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};

std::size_t RefinementContextCount(int refinementTemplate) {
    // Template 0 looks at 3 + 8 fixed neighbours and 2 adaptive ones, template 1 at 4 + 6 fixed
    // ones.
    return std::size_t{1} << (refinementTemplate == 0 ? 13 : 10);
}

// `target` coded as the changes to `reference`, whose pixel (x - dx, y - dy) lies under the
// target's pixel (x, y).
void EncodeRefinement(MqEncoder& coder, std::span<MqContext> contexts,
                      const Jbig2TextCoding& coding, const Jbig2Glyph& target,
                      const Jbig2Glyph& reference, std::int64_t dx, std::int64_t dy) {
    const bool zero = coding.refinementTemplate == 0;
    const std::span<const Neighbour> refined =
        zero ? std::span<const Neighbour>(kRefinedNeighbours0) : kRefinedNeighbours1;
    const std::span<const Neighbour> around =
        zero ? std::span<const Neighbour>(kReferenceNeighbours0) : kReferenceNeighbours1;
    // Two pairs of x and y: the first is a neighbour in the target, the second one in the
    // reference. The first must point to a pixel above or to the left on the same row, because a
    // decoder has no others yet.
    const std::int8_t* adaptive = coding.refinementAdaptive;
    for (std::int64_t y = 0; y < target.height; ++y) {
        for (std::int64_t x = 0; x < target.width; ++x) {
            // The order of the bits is free as long as it stays the same throughout, because the
            // contexts all start in the same state and are merely told apart by their index.
            unsigned int context = 0;
            for (const Neighbour& n : refined)
                context = context << 1 | GlyphPixel(target, x + n.x, y + n.y);
            if (zero)
                context = context << 1 | GlyphPixel(target, x + adaptive[0], y + adaptive[1]);
            for (const Neighbour& n : around)
                context = context << 1 | GlyphPixel(reference, x - dx + n.x, y - dy + n.y);
            if (zero) {
                context = context << 1 |
                          GlyphPixel(reference, x - dx + adaptive[2], y - dy + adaptive[3]);
            }
            coder.Encode(contexts[context], GlyphPixel(target, x, y));
        }
    }
}

// Rounded down, for the offset of a refined symbol whose size changes.
std::int64_t HalfDown(std::int64_t value) {
    // -3 becomes -2, where plain division would give -1; 3 becomes 1. A decoder halves the size
    // change in the same way, and the reference would lie one pixel off if the two disagreed.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// The highest byte first, the order of JBIG2's numbers.
void PutNumber(Bytes& out, std::uint32_t number) {
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<std::uint8_t>(number >> shift));
}

void PutSegment(Bytes& out, std::uint32_t number, std::uint8_t type, const Bytes& referredTo,
                const Bytes& data) {
    constexpr std::uint8_t kPage = 1;
    PutNumber(out, number);
    out.push_back(type);
    if (referredTo.size() <= 4) {
        // The count takes the top three bits and the retain bits below stay zero: three segments
        // give 0x60.
        out.push_back(static_cast<std::uint8_t>(referredTo.size() << 5));
    } else {
        // The long form: the count in 29 bits, then a retain bit for the segment and each one.
        PutNumber(out, 0xE0000000U | static_cast<std::uint32_t>(referredTo.size()));
        // One bit for each of the segments and one for this segment itself, rounded up to bytes:
        // seven segments need one byte, eight need two.
        out.insert(out.end(), (referredTo.size() + 8) / 8, 0);
    }
    // The numbers take one byte each, which is the right width as long as this segment's own
    // number is at most 256.
    out.insert(out.end(), referredTo.begin(), referredTo.end());
    out.push_back(kPage);
    PutNumber(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

Bytes Finish(MqEncoder& coder) {
    const Buffer<std::uint8_t> coded = coder.Finish();
    return Bytes(coded.begin(), coded.end());
}

using Symbols = std::vector<const Jbig2Glyph*>;

// By height, which is the order in which a dictionary codes and exports its symbols.
Symbols ByHeight(Symbols symbols) {
    // Stable, so symbols of one height keep the order they came in. A symbol's place in the sorted
    // list decides its number, so callers must number from this list and not from the order of the
    // page.
    std::ranges::stable_sort(
        symbols, [](const Jbig2Glyph* a, const Jbig2Glyph* b) { return a->height < b->height; });
    return symbols;
}

// `symbols` in their order of coding, after `inputCount` from the dictionaries referred to; one
// export flag for each of both. The contexts of the bitmaps are those left by a dictionary before.
Bytes DictionaryData(const Symbols& symbols, std::uint16_t flags, std::size_t inputCount,
                     const std::vector<bool>& exported, std::vector<MqContext>& contexts) {
    Bytes data = {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)};
    for (const std::int8_t offset : kAdaptivePixels)
        data.push_back(static_cast<std::uint8_t>(offset));
    // Counts exported symbols of both the earlier dictionaries and this one, while the next number
    // counts the new ones alone.
    PutNumber(data, static_cast<std::uint32_t>(std::ranges::count(exported, true)));
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));

    MqEncoder coder;
    IntegerCoder heights, widths, exports;
    std::int64_t height = 0;
    // One pass for each height. Heights of 17, 17 and 25 give the step 17, two widths with their
    // bitmaps, the end mark, then the step 8. `symbols` must be sorted by height, or one height
    // would be opened several times and steps would go backwards.
    for (std::size_t i = 0; i < symbols.size();) {
        heights.Encode(coder, symbols[i]->height - height);
        height = symbols[i]->height;
        std::int64_t width = 0;
        for (; i < symbols.size() && symbols[i]->height == height; ++i) {
            // The step from the width before it, negative when the symbol is narrower; the first
            // of a height counts from 0.
            widths.Encode(coder, symbols[i]->width - width);
            width = symbols[i]->width;
            // The bitmap follows its width at once, in the same arithmetic code, so numbers and
            // pixels share one encoder.
            EncodeGlyph(coder, contexts, *symbols[i]);
        }
        widths.EncodeOutOfBand(coder);
    }
    // Runs of symbols that are not exported and that are, in turn.
    bool exporting = false;
    std::int64_t run = 0;
    // The first run counts symbols left out: the flags 0, 0, 1, 1, 1 give 2 and 3, and five
    // exported symbols give 0 and 5. `exported` must have a flag for each of the inputs and then
    // for each new symbol.
    for (std::size_t i = 0; i < inputCount + symbols.size(); ++i) {
        if (exported[i] != exporting) {
            exports.Encode(coder, run);
            exporting = !exporting;
            run = 0;
        }
        ++run;
    }
    // The loop writes a run when the flag changes, so the last one is still open here.
    exports.Encode(coder, run);
    const Bytes coded = Finish(coder);
    data.insert(data.end(), coded.begin(), coded.end());
    return data;
}

// A glyph on the page: along its strip from its near side, and across the strip to the side of
// the corner by which it is placed.
struct Instance {
    // The strip is the position of its first row, or column when transposed, and not its index;
    // `t` lies from 0 to one less than the strip's size beyond it.
    std::int64_t strip, s, t, length;
    std::uint32_t id;
    const Jbig2Glyph* glyph;
    // The symbol that the glyph is refined from, or null where the symbol is the glyph.
    const Jbig2Glyph* reference;
};

// The symbols of the dictionaries that a text refers to, in their order.
struct TextSymbols {
    // Each glyph's number among them: its own, or that of the symbol it is refined from.
    std::vector<std::uint32_t> idOf;
    // For each glyph, the symbol it is refined from, or null.
    std::vector<const Jbig2Glyph*> referenceOf;
    // For each symbol, whether no instance uses it.
    std::vector<bool> unused;
};

// In the order of coding.
std::vector<Instance> Instances(const Jbig2TextPage& page, const Jbig2TextCoding& coding,
                                const TextSymbols& symbols) {
    const std::int64_t strips = std::int64_t{1} << coding.logStrips;
    // The corners are 0 for bottom left, 1 for top left, 2 for bottom right and 3 for top right.
    const bool right = coding.corner >= 2;
    const bool bottom = coding.corner % 2 == 0;
    std::vector<Instance> instances;
    for (const Jbig2Placement& placement : page.placements) {
        const Jbig2Glyph& glyph = page.glyphs[placement.glyph];
        const std::int64_t x = placement.x, y = placement.y;
        // The left or top side, even when the corner is on the far side: a decoder then adds the
        // length less one by itself.
        const std::int64_t s = coding.transposed ? y : x;
        const std::int64_t length = coding.transposed ? glyph.height : glyph.width;
        const std::int64_t t = coding.transposed ? (right ? x + glyph.width - 1 : x)
                                                 : (bottom ? y + glyph.height - 1 : y);
        // Rounded down to a multiple of the strip size, below zero too. With strips of 4, t = 5
        // belongs to strip 4, and t = -3 gives -6 / 4 * 4 = -4. So t less its strip is never
        // negative.
        const std::int64_t strip = (t >= 0 ? t : t - strips + 1) / strips * strips;
        instances.push_back({strip, s, t, length, symbols.idOf[placement.glyph], &glyph,
                             symbols.referenceOf[placement.glyph]});
    }
    // Strips have to ascend, and instances along each strip too. This changes the order of
    // drawing, which does no harm: OR, AND, XOR and XNOR give the same pixels in whatever order
    // the glyphs come.
    std::ranges::stable_sort(instances, [](const Instance& a, const Instance& b) {
        return a.strip != b.strip ? a.strip < b.strip : a.s < b.s;
    });
    return instances;
}

// The region's information and flags, up to its count of instances.
Bytes TextRegionHeader(const Jbig2TextPage& page, const Jbig2TextCoding& coding) {
    // The gap offset is kept as five bits in two's complement, so it must lie between -16 and 15:
    // -3 is stored as 29. Strip size, corner and combination have two bits each, and a larger
    // value would spill into its neighbour.
    const auto flags = static_cast<std::uint16_t>(
        coding.huffman | coding.refineText << 1 | coding.logStrips << 2 | coding.corner << 4 |
        coding.combination << 7 | coding.blackBackground << 9 | coding.transposed << 6 |
        (coding.gapOffset & 0x1F) << 10 |
        (coding.refineText ? coding.refinementTemplate : 0) << 15);
    Bytes data;
    // The region is as large as the page and sits at its origin, so glyph positions need no
    // conversion.
    for (const std::uint32_t number : {page.width, page.height, 0U, 0U})
        PutNumber(data, number);
    data.push_back(0);  // OR onto the page.
    data.push_back(static_cast<std::uint8_t>(flags >> 8));
    data.push_back(static_cast<std::uint8_t>(flags));
    if (coding.huffman) {
        // First places, gaps and strip steps with the custom tables, in that order. Refinements
        // take custom tables for the width change, the horizontal offset and the data's size, or
        // B.15, B.15 and B.1; B.14 for the height change and B.15 for the vertical offset.
        const int refinementTables = !coding.refineText ? 0
                                     : coding.standardRefinementTables
                                         ? 1 << 6 | 1 << 10 | 1 << 12
                                         : 3 << 6 | 3 << 10 | 1 << 12 | 1 << 14;
        // The low six bits select custom tables for the three numbers that every text has. Without
        // refinement the two bytes are 0x003F, with the standard refinement tables 0x147F, and
        // with custom ones 0x5CFF. Each custom choice takes the next table referred to, so
        // WriteJbig2TextFile() must list exactly three or six for the text, in this order.
        data.push_back(static_cast<std::uint8_t>(refinementTables >> 8));
        data.push_back(static_cast<std::uint8_t>(0x3F | refinementTables));
    }
    // Template 1 has no adaptive pixels, and these bytes would be read as the count of instances.
    if (coding.refineText && coding.refinementTemplate == 0) {
        for (const std::int8_t offset : coding.refinementAdaptive)
            data.push_back(static_cast<std::uint8_t>(offset));
    }
    PutNumber(data, static_cast<std::uint32_t>(page.placements.size()));
    return data;
}

int CodeLength(std::size_t symbolCount) {
    // The bits that the highest number needs: 8 symbols take 3 bits and 9 take 4. Zero symbols are
    // caught here as well, before the subtraction could wrap around.
    return symbolCount <= 1 ? 0 : static_cast<int>(std::bit_width(symbolCount - 1));
}

// How a text instance's symbol is refined to its glyph: the changes of size, then the offsets
// of the reference beyond half those changes.
struct TextRefinement {
    std::int64_t width, height, dx, dy;
};

TextRefinement RefinementOf(const Instance& instance) {
    // The offsets come from the glyph's size, so they vary from glyph to glyph yet are the same in
    // both writers. A glyph of 12 by 17 has the sum 29, which gives dx = 29 % 3 - 1 = 1 and dy = 9
    // % 3 - 1 = -1.
    const std::int64_t shift = instance.glyph->width + instance.glyph->height;
    return {std::int64_t{instance.glyph->width} - instance.reference->width,
            std::int64_t{instance.glyph->height} - instance.reference->height, shift % 3 - 1,
            shift / 3 % 3 - 1};
}

// Codes strip by strip: the step to the strip, the place of its first glyph, then for each glyph
// its gap, offset, symbol and refinement, and an end mark. HuffmanTextRegionData() follows the
// same order with other codes, so a change to the sequence here belongs there too.
Bytes TextRegionData(const Jbig2TextPage& page, const Jbig2TextCoding& coding,
                     const TextSymbols& symbols) {
    const std::int64_t strips = std::int64_t{1} << coding.logStrips;
    Bytes data = TextRegionHeader(page, coding);
    const std::vector<Instance> instances = Instances(page, coding, symbols);
    MqEncoder coder;
    IntegerCoder stripSteps, firstSteps, spaces, offsets;
    IntegerCoder refines, widthChanges, heightChanges, dxs, dys;
    std::vector<MqContext> refinementContexts(RefinementContextCount(coding.refinementTemplate));
    // Sized for all symbols that the dictionary exports, used or not, because a decoder derives
    // the length from their count.
    SymbolIdCoder ids(CodeLength(symbols.unused.size()));
    // The position from which the strips start; the step to the first strip comes after it, inside
    // the loop.
    stripSteps.Encode(coder, 0);
    std::int64_t stripT = 0;
    std::int64_t firstS = 0;
    for (std::size_t i = 0; i < instances.size();) {
        const std::int64_t strip = instances[i].strip;
        // Both are multiples of the strip size, so the division is exact: from 0 to strip 8 with
        // strips of 4 is a step of 2.
        stripSteps.Encode(coder, (strip - stripT) / strips);
        stripT = strip;
        std::int64_t end = 0;
        for (bool first = true; i < instances.size() && instances[i].strip == strip; ++i) {
            const Instance& instance = instances[i];
            if (first) {
                // Counted from the first place of the strip before, not from the end of its last
                // glyph.
                firstSteps.Encode(coder, instance.s - firstS);
                firstS = instance.s;
                first = false;
            } else {
                // Measured from the last pixel of the glyph before. One at 10 with length 8 ends
                // at 17, so the next at 20 has a gap of 3, or 1 with a gap offset of 2. Glyphs
                // that overlap give negative numbers.
                spaces.Encode(coder, instance.s - end - coding.gapOffset);
            }
            // With strips of one row the offset is known to be 0 and is not part of the data.
            if (coding.logStrips > 0)
                offsets.Encode(coder, instance.t - strip);
            ids.Encode(coder, instance.id);
            // The flag is there for each instance once the region allows refinement. Without it no
            // instance may have a reference, as its refinement would be coded unannounced.
            if (coding.refineText)
                refines.Encode(coder, instance.reference != nullptr);
            if (instance.reference) {
                const TextRefinement change = RefinementOf(instance);
                widthChanges.Encode(coder, change.width);
                heightChanges.Encode(coder, change.height);
                dxs.Encode(coder, change.dx);
                dys.Encode(coder, change.dy);
                // The coded offsets leave out half the size change, which a decoder adds for
                // itself; the pixels have to be matched with the full shift. The contexts are
                // shared by all refinements of the region.
                EncodeRefinement(coder, refinementContexts, coding, *instance.glyph,
                                 *instance.reference, HalfDown(change.width) + change.dx,
                                 HalfDown(change.height) + change.dy);
            }
            end = instance.s + instance.length - 1;
        }
        // Ends the strip in place of a further gap; the last strip needs it as well.
        spaces.EncodeOutOfBand(coder);
    }
    const Bytes coded = Finish(coder);
    data.insert(data.end(), coded.begin(), coded.end());
    return data;
}

// Bits, the first in the top bit of each byte.
class BitWriter {
public:
    void Put(std::uint64_t value, int count) {
        for (int bit = count - 1; bit >= 0; --bit) {
            // A byte is added when its first bit arrives, so the vector holds just the bytes
            // begun. Putting 5 in three bits into an empty writer gives 0xA0.
            if (m_count % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<std::uint8_t>((value >> bit & 1) << (7 - m_count % 8));
            ++m_count;
        }
    }

    // Moves the count alone, since the unused bits of the last byte are already zero.
    void Align() { m_count = (m_count + 7) / 8 * 8; }

    void PutBytes(const Bytes& bytes) {
        Align();
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        // Keeps the count in step with the vector; otherwise the next Put() would write into the
        // wrong bit.
        m_count += 8 * bytes.size();
    }

    const Bytes& Done() {
        Align();
        return m_bytes;
    }

private:
    Bytes m_bytes;
    std::size_t m_count = 0;
};

// A Huffman table of T.88's kind, its codes assigned to its lines in their order, shortest first.
class HuffmanWriter {
public:
    enum Kind { kPlain, kLower, kUpper, kOutOfBand };
    struct Line {
        int prefixLength;
        int rangeLength;
        // The lowest value of a line, but for a lower range the highest: that one runs downwards
        // from here.
        std::int64_t low;
        Kind kind = kPlain;
    };

    explicit HuffmanWriter(std::vector<Line> lines) : m_lines(std::move(lines)) {
        std::array<std::uint32_t, 33> count = {};
        for (const Line& line : m_lines)
            ++count[line.prefixLength];
        // Lines of length 0 have no code and must not push the others up.
        count[0] = 0;
        std::array<std::uint32_t, 33> next = {};
        // The first code of each length follows from the shorter ones. Lengths 1, 2, 3, 3 give the
        // codes 0, 10, 110 and 111; lengths 3, 1, 3, 3, 3 give 100, 0, 101, 110 and 111. A decoder
        // rebuilds the same codes from the lengths alone, so the order of the lines matters.
        for (int length = 1; length <= 32; ++length)
            next[length] = (next[length - 1] + count[length - 1]) * 2;
        for (const Line& line : m_lines)
            m_codes.push_back(line.prefixLength ? next[line.prefixLength]++ : 0);
    }

    void Put(BitWriter& out, std::int64_t value) const {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            const std::int64_t top = line.low + (std::int64_t{1} << line.rangeLength);
            if ((line.kind == kPlain && value >= line.low && value < top) ||
                (line.kind == kLower && value <= line.low) ||
                (line.kind == kUpper && value >= line.low)) {
                // A line of length 0 would match too and write nothing, so callers must not ask
                // for a symbol that has no code.
                out.Put(m_codes[i], line.prefixLength);
                // The distance from the line's start, in whichever direction it runs: -300 in a
                // lower range from -257 is 43.
                out.Put(line.kind == kLower ? line.low - value : value - line.low,
                        line.rangeLength);
                return;
            }
        }
        std::abort();  // The table has no code for the value.
    }

    void PutOutOfBand(BitWriter& out) const {
        // Writes nothing if the table has no such line, as is the case for kSizes.
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == kOutOfBand)
                out.Put(m_codes[i], m_lines[i].prefixLength);
        }
    }

private:
    std::vector<Line> m_lines;
    std::vector<std::uint32_t> m_codes;
};

// Standard table B.1, for sizes and runs.
const HuffmanWriter kSizes(
    {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808, HuffmanWriter::kUpper}});

// The custom tables of the Huffman-coded file, for every number but sizes and runs: two lines from
// -256 to 255, the lower and upper ranges, and out of band. Their codes differ, so that a decoder
// that takes one for the other goes wrong.
struct CustomTable {
    // Data() stores each in two bits, so none may exceed 3. Together they must use up the code
    // space: 2, 2, 3, 3, 2 make 1/4 + 1/4 + 1/8 + 1/8 + 1/4 = 1.
    int prefixLengths[5];  // The two lines, lower, upper, out of band.

    // The lines must come in the order in which Data() describes them, because codes of equal
    // length are handed out in that order.
    HuffmanWriter Writer() const {
        return HuffmanWriter({{prefixLengths[0], 8, -256},
                              {prefixLengths[1], 8, 0},
                              {prefixLengths[2], 32, -257, HuffmanWriter::kLower},
                              {prefixLengths[3], 32, 256, HuffmanWriter::kUpper},
                              {prefixLengths[4], 0, 0, HuffmanWriter::kOutOfBand}});
    }

    // A table segment's data.
    Bytes Data() const {
        constexpr std::uint8_t kFlags = 0x01 | (2 - 1) << 1 | (4 - 1) << 4;  // OOB, 2 and 4 bits.
        Bytes data = {kFlags};
        PutNumber(data, static_cast<std::uint32_t>(-256));
        PutNumber(data, 256);
        BitWriter lines;
        // A decoder reads lines until their ranges reach the upper limit: eight bits take it from
        // -256 to 0, eight more to 256, and there it stops. That is why no count of lines is
        // stored.
        for (int i = 0; i < 2; ++i) {
            lines.Put(static_cast<std::uint64_t>(prefixLengths[i]), 2);
            lines.Put(8, 4);
        }
        // The open ranges have a fixed 32 bits and out of band has none, so their prefix lengths
        // are enough.
        for (int i = 2; i < 5; ++i)
            lines.Put(static_cast<std::uint64_t>(prefixLengths[i]), 2);
        const Bytes& bits = lines.Done();
        data.insert(data.end(), bits.begin(), bits.end());
        return data;
    }
};

// The number 5 is 01 00000101 with this table and 0 00000101 with kSkewed.
constexpr CustomTable kEven = {{2, 2, 3, 3, 2}};
constexpr CustomTable kSkewed = {{3, 1, 3, 3, 3}};
constexpr CustomTable kLopsided = {{1, 3, 3, 3, 3}};
// These five must agree with the order in which WriteJbig2TextFile() writes and refers to its
// table segments: heights and widths for the dictionary, then first places, gaps and strip steps
// for the text.
const HuffmanWriter kHeights = kEven.Writer();
const HuffmanWriter kWidths = kSkewed.Writer();
const HuffmanWriter kFirstPlaces = kEven.Writer();
const HuffmanWriter kGaps = kSkewed.Writer();
const HuffmanWriter kStripSteps = kEven.Writer();

// Heights and widths with the custom table, each height class's pixels uncompressed.
Bytes HuffmanDictionaryData(const Symbols& symbols) {
    // Huffman coding, with custom tables for the height and the width steps.
    constexpr std::uint16_t kFlags = 0x0001 | 3 << 2 | 3 << 4;
    Bytes data = {kFlags >> 8, kFlags & 0xFF};
    // Both counts are the same, as the dictionary exports each symbol it defines.
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));
    BitWriter out;
    std::int64_t height = 0;
    for (std::size_t i = 0; i < symbols.size();) {
        kHeights.Put(out, symbols[i]->height - height);
        height = symbols[i]->height;
        std::int64_t width = 0;
        // The pixels follow after all widths of a height, so the loop has to come back to the
        // first of them.
        const std::size_t first = i;
        std::uint32_t total = 0;
        for (; i < symbols.size() && symbols[i]->height == height; ++i) {
            kWidths.Put(out, symbols[i]->width - width);
            width = symbols[i]->width;
            total += symbols[i]->width;
        }
        kWidths.PutOutOfBand(out);
        kSizes.Put(out, 0);  // Uncompressed.
        // The symbols of one height lie side by side in a single bitmap whose rows are padded to
        // whole bytes: widths 8 and 11 make 19 pixels and 3 bytes a row. The padding comes at the
        // end of the joined row, not after each symbol.
        const std::size_t rowSize = (total + 7) / 8;
        Bytes rows(rowSize * height);
        std::uint32_t x = 0;
        for (std::size_t j = first; j < i; ++j) {
            const Jbig2Glyph& glyph = *symbols[j];
            for (std::uint32_t y = 0; y < glyph.height; ++y) {
                for (std::uint32_t column = 0; column < glyph.width; ++column) {
                    const std::uint32_t at = x + column;
                    // In that example, the first column of the second symbol is bit 8 of the row,
                    // the top bit of its second byte. Pixels must be 0 or 1, or they would spill
                    // into other bits.
                    rows[y * rowSize + at / 8] |= static_cast<std::uint8_t>(
                        glyph.pixels[y * glyph.width + column] << (7 - at % 8));
                }
            }
            x += glyph.width;
        }
        out.PutBytes(rows);
    }
    // The export runs: none left out, then all exported.
    kSizes.Put(out, 0);
    kSizes.Put(out, static_cast<std::int64_t>(symbols.size()));
    const Bytes& bits = out.Done();
    data.insert(data.end(), bits.begin(), bits.end());
    return data;
}

// Standard tables B.14 and B.15, for the changes of refinements.
const HuffmanWriter kSmallChanges({{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}});
// Each offset has one sign within its line: 7 falls in the line from 5 to 8 and is that code with
// 2 in two bits. The last two lines take whatever lies beyond -24 and 24.
const HuffmanWriter kChanges({{7, 4, -24},
                              {6, 2, -8},
                              {5, 1, -4},
                              {4, 0, -2},
                              {3, 0, -1},
                              {1, 0, 0},
                              {3, 0, 1},
                              {4, 0, 2},
                              {5, 1, 3},
                              {6, 2, 5},
                              {7, 4, 9},
                              {7, 32, -25, HuffmanWriter::kLower},
                              {7, 32, 25, HuffmanWriter::kUpper}});

// The code lengths of the symbol numbers as runs (ITU-T T.88, 7.4.3.1.7), with the codes that
// repeat the last length 3 to 6 times, and that give 3 to 10 or 11 to 138 symbols no code.
void PutSymbolCodeLengths(BitWriter& out, const std::vector<int>& lengths) {
    // Every run code has six bits, so run code i is i itself.
    constexpr int kRunCodes = 35;
    // Thirty-five codes need six bits, and with equal lengths they are handed out in counting
    // order.
    constexpr int kRunCodeLength = 6;
    constexpr int kRepeatLast = 32, kShortZeros = 33, kLongZeros = 34;
    for (int i = 0; i < kRunCodes; ++i)
        out.Put(kRunCodeLength, 4);
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == lengths[i])
            ++run;
        // Five symbols without a code become code 33 and 5 - 3 = 2 in three bits. Two hundred
        // become code 34 twice, for 138 and for the remaining 62. Shorter runs of zeros are
        // written one by one below.
        if (lengths[i] == 0 && run >= 3) {
            const std::size_t zeros = std::min<std::size_t>(run, 138);
            if (zeros >= 11) {
                out.Put(kLongZeros, kRunCodeLength);
                out.Put(zeros - 11, 7);
            } else {
                out.Put(kShortZeros, kRunCodeLength);
                out.Put(zeros - 3, 3);
            }
            i += zeros;
            continue;
        }
        out.Put(static_cast<std::uint64_t>(lengths[i]), kRunCodeLength);
        ++i;
        --run;
        // The first length has been written, so the repeats cover the rest: ten equal lengths
        // become the length, a repeat of 6 and a repeat of 3. One or two left over go back to the
        // outer loop and are written out.
        while (lengths[i - 1] != 0 && run >= 3) {
            const std::size_t repeat = std::min<std::size_t>(run, 6);
            out.Put(kRepeatLast, kRunCodeLength);
            out.Put(repeat - 3, 2);
            i += repeat;
            run -= repeat;
        }
    }
    // The text's own data begin on a whole byte.
    out.Align();
}

// The arithmetic data of a refinement under Huffman coding: their size, then the bytes from a
// whole byte on.
void PutRefinementData(BitWriter& out, const HuffmanWriter& sizes, const Bytes& data) {
    sizes.Put(out, static_cast<std::int64_t>(data.size()));
    out.PutBytes(data);
}

Bytes HuffmanTextRegionData(const Jbig2TextPage& page, const Jbig2TextCoding& coding,
                            const TextSymbols& symbols) {
    const std::int64_t strips = std::int64_t{1} << coding.logStrips;
    Bytes data = TextRegionHeader(page, coding);
    BitWriter out;
    // The symbols that the text uses have codes of one length, the others none.
    const std::size_t usedCount =
        symbols.unused.size() - static_cast<std::size_t>(std::ranges::count(symbols.unused, true));
    // A single used symbol would get length 0, which says that it has no code at all, so it takes
    // one bit.
    const int codeLength = std::max(CodeLength(usedCount), 1);
    std::vector<int> lengths;
    std::vector<HuffmanWriter::Line> idLines;
    for (std::uint32_t id = 0; id < symbols.unused.size(); ++id) {
        // Codes for unused symbols would lengthen the others for nothing; length 0 also gives
        // PutSymbolCodeLengths() its runs of zeros.
        lengths.push_back(symbols.unused[id] ? 0 : codeLength);
        // A range of zero bits covers just the symbol's own number, and the lines ascend as the
        // lengths do in the file, so both sides arrive at the same codes.
        idLines.push_back({lengths.back(), 0, id});
    }
    PutSymbolCodeLengths(out, lengths);
    const HuffmanWriter ids(idLines);

    const bool standard = coding.standardRefinementTables;
    // These three must be the tables that the header selects, and the custom ones must match, in
    // this order, the last three that WriteJbig2TextFile() adds for the text.
    const HuffmanWriter widthChanges = standard ? kChanges : kSkewed.Writer();
    const HuffmanWriter dxs = standard ? kChanges : kEven.Writer();
    const HuffmanWriter refinementSizes = standard ? kSizes : kSkewed.Writer();
    // Outside the loop, because the statistics carry on from one refinement to the next although
    // each has an arithmetic code of its own.
    std::vector<MqContext> refinementContexts(RefinementContextCount(coding.refinementTemplate));
    const std::vector<Instance> instances = Instances(page, coding, symbols);
    kStripSteps.Put(out, 0);
    std::int64_t stripT = 0;
    std::int64_t firstS = 0;
    for (std::size_t i = 0; i < instances.size();) {
        const std::int64_t strip = instances[i].strip;
        kStripSteps.Put(out, (strip - stripT) / strips);
        stripT = strip;
        std::int64_t end = 0;
        for (bool first = true; i < instances.size() && instances[i].strip == strip; ++i) {
            const Instance& instance = instances[i];
            if (first) {
                kFirstPlaces.Put(out, instance.s - firstS);
                firstS = instance.s;
                first = false;
            } else {
                kGaps.Put(out, instance.s - end - coding.gapOffset);
            }
            // Plain bits instead of a table. With strips of one row this is zero bits, so no
            // condition is needed.
            out.Put(static_cast<std::uint64_t>(instance.t - strip), coding.logStrips);
            ids.Put(out, instance.id);
            if (coding.refineText)
                out.Put(instance.reference != nullptr, 1);
            if (instance.reference) {
                const TextRefinement change = RefinementOf(instance);
                widthChanges.Put(out, change.width);
                // This table has codes from -2 to 2 and no open ranges. A reference whose height
                // differs by more ends in the abort() of HuffmanWriter::Put().
                kSmallChanges.Put(out, change.height);
                dxs.Put(out, change.dx);
                kChanges.Put(out, change.dy);
                // A fresh encoder each time: the data of each refinement must end by itself, since
                // its size in bytes precedes it.
                MqEncoder coder;
                EncodeRefinement(coder, refinementContexts, coding, *instance.glyph,
                                 *instance.reference, HalfDown(change.width) + change.dx,
                                 HalfDown(change.height) + change.dy);
                PutRefinementData(out, refinementSizes, Finish(coder));
            }
            end = instance.s + instance.length - 1;
        }
        kGaps.PutOutOfBand(out);
    }
    const Bytes& bits = out.Done();
    data.insert(data.end(), bits.begin(), bits.end());
    return data;
}

// How a refinement dictionary codes one of its symbols: one earlier symbol refined, or parts side
// by side, each an earlier symbol, refined or not.
struct Part {
    // Numbers the symbols of the earlier dictionary first, then those of this one in the order of
    // coding.
    std::uint32_t id;
    Jbig2Glyph bitmap;  // what the part draws
    bool refined;
    // Coded for refined parts alone; an unrefined one leaves them at 0.
    std::int64_t dx, dy;
};

// The columns asked for must lie within the glyph. From a glyph 4 wide, columns 2 and 3 are the
// pixels 2, 3, 6, 7 and so on.
Jbig2Glyph Columns(const Jbig2Glyph& glyph, std::uint32_t first, std::uint32_t count) {
    Jbig2Glyph part = {count, glyph.height, {}};
    for (std::uint32_t y = 0; y < glyph.height; ++y) {
        const auto row = glyph.pixels.begin() + std::ptrdiff_t{y} * glyph.width + first;
        part.pixels.insert(part.pixels.end(), row, row + count);
    }
    return part;
}

// Of the symbols so far, one of the height nearest to `height`; `turn` picks among those.
std::uint32_t NearestInHeight(const Symbols& known, std::uint32_t height, std::size_t turn) {
    std::vector<std::uint32_t> nearest;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::uint32_t id = 0; id < known.size(); ++id) {
        const std::int64_t distance = std::abs(std::int64_t{known[id]->height} - height);
        // A closer symbol discards those collected before, and an equally close one joins them.
        // Heights 17, 25, 17 against 20 leave the numbers 0 and 2, of which turn 1 picks 2. At
        // least one symbol must be known, or the remainder would be taken by zero.
        if (distance < best)
            nearest.clear();
        if (distance <= best) {
            best = distance;
            nearest.push_back(id);
        }
    }
    return nearest[turn % nearest.size()];
}

// Chooses among three ways, so that a dictionary shows a decoder different forms: an unrefined
// symbol followed by a refined rest, one refinement of the whole, or two refined halves. The
// widths of the parts add up to the glyph's.
std::vector<Part> PlanSymbol(const Jbig2Glyph& glyph, const Symbols& known, std::size_t index) {
    const auto refined = [&](Jbig2Glyph bitmap, std::size_t turn) {
        const std::uint32_t id = NearestInHeight(known, bitmap.height, turn);
        const auto shift = static_cast<std::int64_t>(turn);
        // The offsets run through -1, 0 and 1 with the turn: turn 5 gives dx = 1 and dy = 0.
        return Part{id, std::move(bitmap), true, shift % 3 - 1, shift / 3 % 3 - 1};
    };
    // The earlier symbol that the glyph begins with, if any, then the rest.
    for (std::uint32_t id = 0; id < known.size(); ++id) {
        const Jbig2Glyph& symbol = *known[id];
        // Must be narrower, not equal, so that at least one column is left for the second part.
        if (symbol.height == glyph.height && symbol.width < glyph.width &&
            Columns(glyph, 0, symbol.width).pixels == symbol.pixels) {
            return {{id, symbol, false, 0, 0},
                    refined(Columns(glyph, symbol.width, glyph.width - symbol.width), index)};
        }
    }
    // Even places take the whole glyph and odd ones the halves; a glyph one pixel wide cannot be
    // halved.
    if (index % 2 == 0 || glyph.width < 2)
        return {refined(glyph, index)};
    // An odd width leaves the extra column to the second half: 9 becomes 4 and 5.
    const std::uint32_t half = glyph.width / 2;
    return {refined(Columns(glyph, 0, half), index),
            refined(Columns(glyph, half, glyph.width - half), index + 1)};
}

// A symbol of parts is coded as a text region of them on one strip, placed by their top left
// corners; each part refined has the changes of its size and its offsets coded before its data.
struct PartCoder {
    virtual ~PartCoder() = default;
    virtual void Count(std::int64_t parts) = 0;
    virtual void Id(std::uint32_t id) = 0;
    virtual void Offsets(std::int64_t dx, std::int64_t dy) = 0;
    virtual void Refinement(const Jbig2Glyph& target, const Jbig2Glyph& reference, std::int64_t dx,
                            std::int64_t dy) = 0;
    // The strip at the top, the first place, and the part's gap or refinement.
    virtual void StripSteps() = 0;
    virtual void FirstPlace() = 0;
    virtual void Gap(std::int64_t gap) = 0;
    virtual void EndOfStrip() = 0;
    virtual void Refines(bool refined) = 0;
    virtual void SizeChanges(std::int64_t width, std::int64_t height) = 0;
};

// Fixes the order of the coded values for both coders, which differ in how they write each value.
// A decoder tells the two forms apart by the count, so a single part must be a refined one: its
// form has no flag to say otherwise.
void CodeSymbol(PartCoder& coder, const std::vector<Part>& parts, const Symbols& known) {
    coder.Count(static_cast<std::int64_t>(parts.size()));
    if (parts.size() == 1) {
        const Part& part = parts[0];
        coder.Id(part.id);
        coder.Offsets(part.dx, part.dy);
        // Here the offsets are used as they are, without half the size change. The size needs no
        // coding either, since the dictionary has just given the symbol's height and width.
        coder.Refinement(part.bitmap, *known[part.id], part.dx, part.dy);
        return;
    }
    // From here the parts form a small text region without a header of its own.
    coder.StripSteps();
    coder.FirstPlace();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (i > 0)
            coder.Gap(1);  // The next column after the last part.
        coder.Id(part.id);
        coder.Refines(part.refined);
        if (part.refined) {
            const Jbig2Glyph& reference = *known[part.id];
            const std::int64_t width = std::int64_t{part.bitmap.width} - reference.width;
            const std::int64_t height = std::int64_t{part.bitmap.height} - reference.height;
            coder.SizeChanges(width, height);
            coder.Offsets(part.dx, part.dy);
            coder.Refinement(part.bitmap, reference, HalfDown(width) + part.dx,
                             HalfDown(height) + part.dy);
        }
    }
    coder.EndOfStrip();
}

// Its number and symbol statistics must last for all symbols of a dictionary, so one object serves
// the whole of it. The encoder, the coding options and the refinement contexts are borrowed and
// must outlive it.
class ArithmeticPartCoder : public PartCoder {
public:
    ArithmeticPartCoder(MqEncoder& coder, const Jbig2TextCoding& coding, int codeLength,
                        std::vector<MqContext>& refinementContexts)
        : m_coder(coder),
          m_coding(coding),
          m_ids(codeLength),
          m_refinementContexts(refinementContexts) {}

    void Count(std::int64_t parts) override { m_counts.Encode(m_coder, parts); }
    void Id(std::uint32_t id) override { m_ids.Encode(m_coder, id); }
    void Offsets(std::int64_t dx, std::int64_t dy) override {
        m_dxs.Encode(m_coder, dx);
        m_dys.Encode(m_coder, dy);
    }
    void Refinement(const Jbig2Glyph& target, const Jbig2Glyph& reference, std::int64_t dx,
                    std::int64_t dy) override {
        EncodeRefinement(m_coder, m_refinementContexts, m_coding, target, reference, dx, dy);
    }
    void StripSteps() override {
        // A decoder negates the first value and adds the second, so 1 and 1 end at strip 0. The
        // Huffman form has to use these values, as its table starts at 1.
        m_stripSteps.Encode(m_coder, 1);
        m_stripSteps.Encode(m_coder, 1);
    }
    void FirstPlace() override { m_firstPlaces.Encode(m_coder, 0); }
    void Gap(std::int64_t gap) override { m_gaps.Encode(m_coder, gap); }
    void EndOfStrip() override { m_gaps.EncodeOutOfBand(m_coder); }
    void Refines(bool refined) override { m_refines.Encode(m_coder, refined); }
    void SizeChanges(std::int64_t width, std::int64_t height) override {
        m_widths.Encode(m_coder, width);
        m_heights.Encode(m_coder, height);
    }

private:
    MqEncoder& m_coder;
    const Jbig2TextCoding& m_coding;
    SymbolIdCoder m_ids;
    std::vector<MqContext>& m_refinementContexts;
    IntegerCoder m_counts, m_dxs, m_dys, m_stripSteps, m_firstPlaces, m_gaps, m_refines, m_widths,
        m_heights;
};

// The tables of a Huffman dictionary's refinements: B.1 or a custom one for the counts of parts,
// B.1 for sizes, B.15 for changes and offsets, and the few codes of B.6, B.8 and B.11 that a strip
// at the top needs.
class HuffmanPartCoder : public PartCoder {
public:
    HuffmanPartCoder(BitWriter& out, const Jbig2TextCoding& coding, int codeLength,
                     const HuffmanWriter& counts, std::vector<MqContext>& refinementContexts)
        : m_out(out),
          m_coding(coding),
          m_codeLength(codeLength),
          m_counts(counts),
          m_refinementContexts(refinementContexts) {}

    void Count(std::int64_t parts) override { m_counts.Put(m_out, parts); }
    // Plain bits of a fixed length, unlike a text region, which brings its own table of symbol
    // codes.
    void Id(std::uint32_t id) override { m_out.Put(id, m_codeLength); }
    void Offsets(std::int64_t dx, std::int64_t dy) override {
        kChanges.Put(m_out, dx);
        kChanges.Put(m_out, dy);
    }
    void Refinement(const Jbig2Glyph& target, const Jbig2Glyph& reference, std::int64_t dx,
                    std::int64_t dy) override {
        // The contexts carry on, but the arithmetic code starts anew, because each refinement is a
        // piece of whole bytes with its size in front.
        MqEncoder coder;
        EncodeRefinement(coder, m_refinementContexts, m_coding, target, reference, dx, dy);
        PutRefinementData(m_out, kSizes, Finish(coder));
    }
    void StripSteps() override {
        m_out.Put(0b0, 1);  // B.11: 1, twice.
        m_out.Put(0b0, 1);
    }
    void FirstPlace() override { m_out.Put(0b00'0000000, 9); }  // B.6: 0.
    void Gap(std::int64_t gap) override {
        m_out.Put(0b00, 2);  // B.8: 0 or 1.
        // One bit, so the gap must be 0 or 1; CodeSymbol() passes 1.
        m_out.Put(static_cast<std::uint64_t>(gap), 1);
    }
    void EndOfStrip() override { m_out.Put(0b01, 2); }  // B.8: out of band.
    void Refines(bool refined) override { m_out.Put(refined, 1); }
    void SizeChanges(std::int64_t width, std::int64_t height) override {
        kChanges.Put(m_out, width);
        kChanges.Put(m_out, height);
    }

private:
    BitWriter& m_out;
    const Jbig2TextCoding& m_coding;
    int m_codeLength;
    const HuffmanWriter& m_counts;
    std::vector<MqContext>& m_refinementContexts;
};

// A dictionary that codes all its symbols through refinement, after the `known` ones of the
// dictionary referred to, and exports those and its own. The contexts of the refinements are those
// left by a dictionary before, where it carries on. Under Huffman coding, the counts of parts may
// take the custom table that follows those of the heights and widths.
Bytes RefinedDictionaryData(const Jbig2TextCoding& coding, Symbols known, const Symbols& symbols,
                            std::uint16_t contextFlags, bool customCounts,
                            std::vector<MqContext>& refinementContexts) {
    // Taken before the loop adds this dictionary's own symbols to `known`.
    const std::size_t inputCount = known.size();
    // Covers the symbols still to be coded as well, so the length is the same from the first to
    // the last. With at least one input and one new symbol it is at least 1.
    const int codeLength = CodeLength(inputCount + symbols.size());
    // The two low bits announce Huffman coding and refinement. A Huffman dictionary with template
    // 0 and no further options has 0x003F, an arithmetic one with template 1 has 0x1002.
    const auto flags = static_cast<std::uint16_t>(
        coding.huffman | 0x0002 | (coding.huffman ? 3 << 2 | 3 << 4 : 0) |
        (customCounts ? 1 << 7 : 0) | contextFlags | coding.refinementTemplate << 12);
    Bytes data = {static_cast<std::uint8_t>(flags >> 8), static_cast<std::uint8_t>(flags)};
    // No bitmap here is coded without a reference, yet the arithmetic header has these bytes, and
    // a decoder would read on from the wrong place without them.
    if (!coding.huffman) {
        for (const std::int8_t offset : kAdaptivePixels)
            data.push_back(static_cast<std::uint8_t>(offset));
    }
    if (coding.refinementTemplate == 0) {
        for (const std::int8_t offset : coding.refinementAdaptive)
            data.push_back(static_cast<std::uint8_t>(offset));
    }
    PutNumber(data, static_cast<std::uint32_t>(inputCount + symbols.size()));
    PutNumber(data, static_cast<std::uint32_t>(symbols.size()));

    MqEncoder coder;
    BitWriter out;
    IntegerCoder heights, widths, exports;
    ArithmeticPartCoder arithmetic(coder, coding, codeLength, refinementContexts);
    // The same choice as the flag above; a count coded with the other table would be misread.
    const HuffmanWriter counts = customCounts ? kLopsided.Writer() : kSizes;
    HuffmanPartCoder huffman(out, coding, codeLength, counts, refinementContexts);
    // Both coders exist, but the numbers go through one of them and the other's output stays
    // unused.
    PartCoder& parts = coding.huffman ? static_cast<PartCoder&>(huffman) : arithmetic;
    std::int64_t height = 0;
    for (std::size_t i = 0; i < symbols.size();) {
        if (coding.huffman)
            kHeights.Put(out, symbols[i]->height - height);
        else
            heights.Encode(coder, symbols[i]->height - height);
        height = symbols[i]->height;
        std::int64_t width = 0;
        for (; i < symbols.size() && symbols[i]->height == height; ++i) {
            if (coding.huffman)
                kWidths.Put(out, symbols[i]->width - width);
            else
                widths.Encode(coder, symbols[i]->width - width);
            width = symbols[i]->width;
            // Each symbol follows its width directly, with Huffman coding too, where an unrefined
            // dictionary would gather the pixels of a height at its end.
            CodeSymbol(parts, PlanSymbol(*symbols[i], known, i), known);
            // Added after it is coded, since a symbol may build on earlier ones but not on itself.
            // The copy in `known` leaves the caller's list unchanged.
            known.push_back(symbols[i]);
        }
        if (coding.huffman)
            kWidths.PutOutOfBand(out);
        else
            widths.EncodeOutOfBand(coder);
    }
    // A run of none that it does not export, then all.
    for (const std::size_t run : {std::size_t{0}, inputCount + symbols.size()}) {
        if (coding.huffman)
            kSizes.Put(out, static_cast<std::int64_t>(run));
        else
            exports.Encode(coder, static_cast<std::int64_t>(run));
    }
    const Bytes coded = coding.huffman ? out.Done() : Finish(coder);
    data.insert(data.end(), coded.begin(), coded.end());
    return data;
}

// Every glyph is one of `usable`, unrefined.
TextSymbols PlainSymbols(const Jbig2TextPage& page, const Symbols& usable) {
    TextSymbols symbols = {std::vector<std::uint32_t>(page.glyphs.size()),
                           std::vector<const Jbig2Glyph*>(page.glyphs.size()),
                           std::vector<bool>(usable.size(), false)};
    // The difference of pointers gives the glyph's index, so `usable` may hold nothing but
    // pointers into page.glyphs.
    for (std::uint32_t i = 0; i < usable.size(); ++i)
        symbols.idOf[usable[i] - page.glyphs.data()] = i;
    return symbols;
}

// Symbols that no text uses, to leave out of what the second dictionary exports.
std::vector<Jbig2Glyph> MakeDecoys(std::size_t count) {
    std::vector<Jbig2Glyph> decoys;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Between 5 and 11 wide and 9 and 21 high, so that sorting by height puts them among the
        // glyphs of a made-up page, which are 17 or 25 high.
        Jbig2Glyph box = {5 + i % 7, 9 + i % 13, {}};
        box.pixels.assign(std::size_t{box.width} * box.height, 1);
        decoys.push_back(std::move(box));
    }
    return decoys;
}

}  // namespace

// There are three layouts: dictionaries with refinement or unused symbols, plain Huffman coding,
// and plain arithmetic coding with one or two dictionaries. Segments are numbered from 0 in the
// order of writing, and a segment refers to earlier ones by these numbers, so adding one shifts
// those after it.
std::vector<std::uint8_t> WriteJbig2TextFile(const Jbig2TextPage& page,
                                             const Jbig2TextCoding& coding) {
    enum : std::uint8_t {
        kDictionary = 0,
        kText = 6,
        kPageInformation = 48,
        kEndOfPage = 49,
        kEndOfFile = 51
    };
    constexpr std::uint16_t kUsesContexts = 0x0100;
    constexpr std::uint16_t kKeepsContexts = 0x0200;
    Bytes file = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01};
    PutNumber(file, 1);  // One page.
    Bytes information;
    for (const std::uint32_t number : {page.width, page.height, 0U, 0U})
        PutNumber(information, number);
    information.insert(information.end(), {0x00, 0x00, 0x00});  // White, OR, no stripes.
    std::uint32_t segment = 0;
    PutSegment(file, segment++, kPageInformation, {}, information);

    // Pointers into the page rather than copies: their addresses later tell which glyph a symbol
    // is.
    Symbols glyphs;
    for (const Jbig2Glyph& glyph : page.glyphs)
        glyphs.push_back(&glyph);
    // One context for each value of the 16 neighbours. They live here so that a second dictionary
    // can go on with what the first one learned.
    std::vector<MqContext> contexts(1 << 16);
    Symbols usable;
    enum : std::uint8_t { kTable = 53 };
    if (coding.refineDictionary || coding.refineText || coding.unusedSymbols > 0) {
        // Tables for the dictionaries' heights, widths and counts of parts, then for the text.
        Bytes dictionaryTables, textTables;
        if (coding.huffman) {
            // The comma matters: the number goes on the list before the call increments it.
            for (const CustomTable& table : {kEven, kSkewed, kLopsided})
                dictionaryTables.push_back(static_cast<std::uint8_t>(segment)),
                    PutSegment(file, segment++, kTable, {}, table.Data());
            // First places, gaps and strip steps, then width changes, horizontal offsets and data
            // sizes.
            std::vector<CustomTable> tables = {kEven, kSkewed, kEven};
            if (coding.refineText && !coding.standardRefinementTables)
                tables.insert(tables.end(), {kSkewed, kEven, kSkewed});
            for (const CustomTable& table : tables)
                textTables.push_back(static_cast<std::uint8_t>(segment)),
                    PutSegment(file, segment++, kTable, {}, table.Data());
        }
        // With 70 glyphs and both kinds of refinement, 35 get symbols of their own and 18 of these
        // go into the first dictionary. Glyphs 18 to 34 are refined in later dictionaries, and 35
        // to 69 in the text itself.
        const std::size_t kept = coding.refineText ? (glyphs.size() + 1) / 2 : glyphs.size();
        const std::size_t base = coding.refineDictionary ? (kept + 1) / 2 : kept;
        // The lists below point into this vector, so it has to stay until the last segment is
        // written.
        const std::vector<Jbig2Glyph> decoys = MakeDecoys(coding.unusedSymbols);
        Symbols first;
        for (const Jbig2Glyph& decoy : decoys)
            first.push_back(&decoy);
        first.insert(first.end(), glyphs.begin(), glyphs.begin() + base);
        first = ByHeight(first);
        auto dictionary = static_cast<std::uint8_t>(segment);
        PutSegment(
            file, segment++, kDictionary,
            Bytes(dictionaryTables.begin(), dictionaryTables.begin() + 2 * coding.huffman),
            coding.huffman
                ? HuffmanDictionaryData(first)
                : DictionaryData(first, 0, 0, std::vector<bool>(first.size(), true), contexts));
        usable = first;
        if (coding.refineDictionary) {
            const Symbols rest(glyphs.begin() + base, glyphs.begin() + kept);
            // With a single dictionary the first pass finds nothing and is skipped, and the second
            // takes everything. With two, 17 symbols are split into 8 and 9.
            const std::size_t split = coding.twoDictionaries ? rest.size() / 2 : 0;
            // Declared outside the loop so that the second dictionary can carry on from the
            // contexts of the first.
            std::vector<MqContext> refinementContexts(
                RefinementContextCount(coding.refinementTemplate));
            for (const bool second : {false, true}) {
                const Symbols symbols =
                    ByHeight(second ? Symbols(rest.begin() + split, rest.end())
                                    : Symbols(rest.begin(), rest.begin() + split));
                if (symbols.empty())
                    continue;
                const std::uint16_t contextFlags = !coding.twoDictionaries ? 0
                                                   : second                ? kUsesContexts
                                                                           : kKeepsContexts;
                // The last of them counts the parts with a custom table.
                const bool customCounts = coding.huffman && second;
                // The first two tables are for heights and widths; the third is added only where
                // the flags ask for it, because a decoder takes the tables in order.
                Bytes referred(dictionaryTables.begin(),
                               dictionaryTables.begin() + 2 * coding.huffman + customCounts);
                // One dictionary is enough, since each refined one exports the symbols it received
                // along with its own. The old number must be used before the next line replaces
                // it.
                referred.push_back(dictionary);
                dictionary = static_cast<std::uint8_t>(segment);
                PutSegment(file, segment++, kDictionary, referred,
                           RefinedDictionaryData(coding, usable, symbols, contextFlags,
                                                 customCounts, refinementContexts));
                // Appended in the order of coding, so that places in `usable` remain the numbers
                // of the exported symbols.
                usable.insert(usable.end(), symbols.begin(), symbols.end());
            }
        }
        TextSymbols symbols = {std::vector<std::uint32_t>(glyphs.size()),
                               std::vector<const Jbig2Glyph*>(glyphs.size()),
                               std::vector<bool>(usable.size(), false)};
        for (std::uint32_t id = 0; id < usable.size(); ++id) {
            // Glyphs and decoys lie in different arrays, where a plain comparison of pointers has
            // no defined order; std::less does give one.
            const std::less<const Jbig2Glyph*> before;
            const bool decoy =
                before(usable[id], glyphs.front()) || before(glyphs.back(), usable[id]);
            symbols.unused[id] = decoy;
            if (!decoy)
                symbols.idOf[usable[id] - page.glyphs.data()] = id;
        }
        // The glyphs without symbols of their own: each borrows the number of the symbol it is
        // refined from.
        for (std::size_t g = kept; g < glyphs.size(); ++g) {
            // The first symbol of a glyph of the nearest height.
            std::uint32_t id = 0;
            std::int64_t best = std::numeric_limits<std::int64_t>::max();
            for (std::uint32_t i = 0; i < usable.size(); ++i) {
                const std::int64_t distance =
                    std::abs(std::int64_t{usable[i]->height} - glyphs[g]->height);
                // Decoys are passed over, as they have no code under Huffman coding. The strict
                // comparison keeps the first of several equally near.
                if (!symbols.unused[i] && distance < best) {
                    best = distance;
                    id = i;
                }
            }
            symbols.idOf[g] = id;
            symbols.referenceOf[g] = usable[id];
        }
        Bytes referred = textTables;
        referred.push_back(dictionary);
        PutSegment(file, segment, kText, referred,
                   coding.huffman ? HuffmanTextRegionData(page, coding, symbols)
                                  : TextRegionData(page, coding, symbols));
        PutSegment(file, segment + 1, kEndOfPage, {}, {});
        PutSegment(file, segment + 2, kEndOfFile, {}, {});
        return file;
    }
    if (coding.huffman) {
        // Heights and widths for the dictionary; first places, gaps and strip steps for the text.
        for (const CustomTable& table : {kEven, kSkewed, kEven, kSkewed, kEven})
            PutSegment(file, segment++, kTable, {}, table.Data());
        usable = ByHeight(glyphs);
        // The tables have just become segments 1 to 5, after the page information. The dictionary
        // is 6 and takes tables 1 and 2; the text is 7 and takes 3 to 5.
        PutSegment(file, segment, kDictionary, {1, 2}, HuffmanDictionaryData(usable));
        PutSegment(file, segment + 1, kText, {static_cast<std::uint8_t>(segment), 3, 4, 5},
                   HuffmanTextRegionData(page, coding, PlainSymbols(page, usable)));
        PutSegment(file, segment + 2, kEndOfPage, {}, {});
        PutSegment(file, segment + 3, kEndOfFile, {}, {});
        return file;
    }
    if (!coding.twoDictionaries) {
        usable = ByHeight(glyphs);
        PutSegment(file, segment++, kDictionary, {},
                   DictionaryData(usable, 0, 0, std::vector<bool>(usable.size(), true), contexts));
    } else {
        const std::size_t half = glyphs.size() / 2;
        // One more than the glyphs of this half, so they alternate and begin and end with a decoy.
        // After sorting, the export flags of the second dictionary still have several runs to
        // describe.
        const std::vector<Jbig2Glyph> decoys = MakeDecoys(half + 1);
        Symbols first;
        for (std::size_t i = 0; i <= half; ++i) {
            first.push_back(&decoys[i]);
            if (i < half)
                first.push_back(glyphs[i]);
        }
        first = ByHeight(first);
        PutSegment(file, segment++, kDictionary, {},
                   DictionaryData(first, kKeepsContexts, 0, std::vector<bool>(first.size(), true),
                                  contexts));
        // Sorted by itself: the new symbols are numbered after the inputs, not merged with them by
        // height.
        const Symbols second = ByHeight(Symbols(glyphs.begin() + half, glyphs.end()));
        std::vector<bool> exported;
        for (const Jbig2Glyph* symbol : first) {
            // Found by address, as a decoy's pixels could equal those of a glyph.
            const bool isGlyph = std::ranges::none_of(
                decoys, [symbol](const Jbig2Glyph& decoy) { return &decoy == symbol; });
            exported.push_back(isGlyph);
            if (isGlyph)
                usable.push_back(symbol);
        }
        exported.resize(first.size() + second.size(), true);
        // Exported inputs come first and new symbols after them, which is how a decoder numbers
        // what this dictionary exports.
        usable.insert(usable.end(), second.begin(), second.end());
        PutSegment(file, segment, kDictionary, {static_cast<std::uint8_t>(segment - 1)},
                   DictionaryData(second, kUsesContexts, first.size(), exported, contexts));
        ++segment;
    }
    // The dictionary just before the text suffices, since the second one passes on the glyphs of
    // the first.
    PutSegment(file, segment, kText, {static_cast<std::uint8_t>(segment - 1)},
               TextRegionData(page, coding, PlainSymbols(page, usable)));
    ++segment;
    PutSegment(file, segment++, kEndOfPage, {}, {});
    PutSegment(file, segment, kEndOfFile, {}, {});
    return file;
}

// Gives the expected pixels, one byte each with 1 for black, without going through symbols, strips
// or codes. The corner, the strips and the refinements do not matter here, because a placement
// names the glyph's top left pixel.
std::vector<std::uint8_t> DrawJbig2TextPage(const Jbig2TextPage& page,
                                            const Jbig2TextCoding& coding) {
    std::vector<std::uint8_t> pixels(std::size_t{page.width} * page.height, coding.blackBackground);
    for (const Jbig2Placement& placement : page.placements) {
        const Jbig2Glyph& glyph = page.glyphs[placement.glyph];
        for (std::int64_t y = 0; y < glyph.height; ++y) {
            for (std::int64_t x = 0; x < glyph.width; ++x) {
                const std::int64_t pageX = placement.x + x;
                const std::int64_t pageY = placement.y + y;
                // Glyphs may stick out of the page; what lies beyond is dropped.
                if (pageX < 0 || pageY < 0 || pageX >= page.width || pageY >= page.height)
                    continue;
                std::uint8_t& pixel = pixels[pageY * page.width + pageX];
                // White pixels of the glyph count as well: they clear the page under AND and
                // invert it under XNOR, so they cannot be skipped.
                const std::uint8_t ink = glyph.pixels[y * glyph.width + x];
                switch (coding.combination) {
                    case 0:
                        pixel |= ink;
                        break;
                    case 1:
                        pixel &= ink;
                        break;
                    case 2:
                        pixel ^= ink;
                        break;
                    default:
                        // Black where page and glyph agree: 0 with 0 and 1 with 1 both give 1.
                        pixel = 1 ^ pixel ^ ink;
                        break;
                }
            }
        }
    }
    return pixels;
}

Jbig2TextPage MakeJbig2TextPage(std::uint32_t width, std::uint32_t height, unsigned int seed) {
    constexpr int kGlyphs = 70;
    constexpr int kXHeight = 17;
    constexpr int kAscent = 25;
    constexpr int kDescent = 8;
    constexpr int kLineHeight = 42;
    std::mt19937 random(seed);
    // The standard leaves the method of this distribution open, so a seed gives the same page
    // again with one standard library but perhaps another page with a different one.
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    // Half an inch, or less on a small page.
    const int kMargin =
        static_cast<int>(std::min<std::uint32_t>(150, std::min(width, height) / 10));
    Jbig2TextPage page = {width, height, {}, {}};
    std::vector<int> baselineOffsets;  // From the top of each glyph to its baseline.
    for (int i = 0; i < kGlyphs; ++i) {
        const int kind = uniform(0, 3);  // Short, tall, descending, short.
        const int above = kind == 1 ? kAscent : kXHeight;
        // Only two heights arise, 17 and 25, since a descending glyph is 17 + 8. When the symbols
        // include both, a glyph refined from the nearest height changes in width alone, well
        // within the short table for height changes.
        const int glyphHeight = above + (kind == 2 ? kDescent : 0);
        Jbig2Glyph glyph = {static_cast<std::uint32_t>(uniform(8, 22)),
                            static_cast<std::uint32_t>(glyphHeight),
                            {}};
        glyph.pixels.assign(std::size_t{glyph.width} * glyph.height, 0);
        // A few thick strokes from edge to edge.
        for (int stroke = uniform(2, 4); stroke > 0; --stroke) {
            const double x0 = uniform(0, glyph.width - 1), y0 = uniform(0, glyph.height - 1);
            const double x1 = uniform(0, glyph.width - 1), y1 = uniform(0, glyph.height - 1);
            const int thickness = uniform(2, 3);
            // The longest way along either axis is 24 pixels, so 64 steps advance less than half a
            // pixel each and leave no gaps.
            for (int step = 0; step <= 64; ++step) {
                const double x = x0 + (x1 - x0) * step / 64, y = y0 + (y1 - y0) * step / 64;
                for (int dy = 0; dy < thickness; ++dy) {
                    for (int dx = 0; dx < thickness; ++dx) {
                        const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                        // Starting points and offsets are not negative, so only the right and
                        // lower edges need a check.
                        if (px < static_cast<int>(glyph.width) &&
                            py < static_cast<int>(glyph.height))
                            glyph.pixels[py * glyph.width + px] = 1;
                    }
                }
            }
        }
        page.glyphs.push_back(std::move(glyph));
        // Runs parallel to page.glyphs, so that one index serves both.
        baselineOffsets.push_back(above);
    }

    // A page 600 high and at least as wide has a margin of 60 and 11 lines, with tops from 60 to
    // 480. A page too low for one line gets none.
    for (int top = kMargin; top + kLineHeight <= static_cast<int>(height) - kMargin;
         top += kLineHeight) {
        // The tallest glyph reaches up to the top of the line, and descending ones 8 rows below
        // the baseline, so 33 of the 42 rows can hold ink.
        const int baseline = top + kAscent;
        int x = kMargin;
        while (true) {
            const int letters = uniform(1, 9);
            int wordEnd = x;
            // Collected first and placed only once the whole word is known to fit.
            std::vector<Jbig2Placement> word;
            for (int i = 0; i < letters; ++i) {
                const auto glyph = static_cast<std::uint32_t>(uniform(0, kGlyphs - 1));
                word.push_back({glyph, wordEnd, baseline - baselineOffsets[glyph]});
                wordEnd += static_cast<int>(page.glyphs[glyph].width) + 2;
            }
            // This ends the loop, for each word moves x on by at least 8 + 2 + 12 = 22 pixels. On
            // a narrow page the very first word may fail, leaving the line empty.
            if (wordEnd > static_cast<int>(width) - kMargin)
                break;
            page.placements.insert(page.placements.end(), word.begin(), word.end());
            x = wordEnd + 12;
        }
    }
    return page;
}

}  // namespace tessel::test
