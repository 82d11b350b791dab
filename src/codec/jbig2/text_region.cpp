/*
 * Decodes a text region segment: it reads the header, gathers the symbols of the dictionaries
 * referred to, and sets up either an arithmetic decoder or Huffman tables over the remaining
 * bytes. DecodeTextInstances() then runs a TextDecoder, which goes strip by strip and combines one
 * symbol at a time with the region, refining it first where the data ask for that. Both codings
 * share this walk; a null arithmetic decoder in the source selects Huffman reading. The source and
 * the work budget change as numbers are read, so the reads must keep to the coded order.
 */
#include "codec/jbig2/text_region.h"

#include <bit>

#include "codec/byte_order.h"
#include "codec/jbig2/refinement_region.h"
#include "codec/jbig2/segment_decoders.h"
#include "codec/jbig2/symbol_dictionary.h"

namespace tessel {
namespace {

constexpr std::int64_t kOutOfBand = HuffmanTable::kOutOfBand;
// Strips and cursors never come near this in a file that means them; beyond it sums could overflow.
constexpr std::int64_t kFarthest = std::int64_t{1} << 40;

// False both for a failed read and for the end-of-series mark. Decode() tests the gap between
// instances by hand, because the mark is legal there.
bool IsNumber(const std::optional<std::int64_t>& value) {
    return value && *value != kOutOfBand;
}

bool IsNear(std::int64_t value) {
    return value > -kFarthest && value < kFarthest;
}

// Keeps references to the parameters, the budget and the region, so these must outlive it. The
// source is copied, but its pointers still lead to the caller's decoder, contexts and bits, which
// move on as this reads.
class TextDecoder {
public:
    TextDecoder(const Jbig2TextParams& params, Jbig2TextSource source, Jbig2WorkBudget& budget,
                Jbig2Bitmap& region)
        : m_params(params), m_source(source), m_budget(budget), m_region(region) {}

    // The outer loop takes a strip, the inner one the instances along it. `stripT` and `firstS`
    // carry over between strips, while `s` starts afresh from `firstS`. Arithmetic data that run
    // out give true, and what was drawn so far stays.
    bool Decode() {
        const int strips = 1 << m_params.logStrips;
        const std::optional<std::int64_t> first = Read(&Jbig2TextContexts::dt, m_params.tables.dt);
        if (!IsNumber(first))
            return false;
        // The start is coded negated and in whole strips: with logStrips 2 a strip is 4 high, so a
        // first value of 3 gives -12, and a dt of 5 then moves to -12 + 20 = 8.
        std::int64_t stripT = -*first * strips;
        std::int64_t firstS = 0;
        std::uint64_t done = 0;
        while (done < m_params.instances) {
            if (m_source.decoder && m_source.decoder->Exhausted())
                return true;
            const std::optional<std::int64_t> dt = Read(&Jbig2TextContexts::dt, m_params.tables.dt);
            if (!IsNumber(dt))
                return false;
            stripT += *dt * strips;
            const std::optional<std::int64_t> fs = Read(&Jbig2TextContexts::fs, m_params.tables.fs);
            if (!IsNumber(fs))
                return false;
            // This counts from the first instance of the previous strip, not from where the cursor
            // ended there.
            firstS += *fs;
            std::int64_t s = firstS;
            for (;;) {
                if (m_source.decoder && m_source.decoder->Exhausted())
                    return true;
                // Tested before each instance, so the sums cannot creep towards overflow over many
                // strips or gaps.
                if (!IsNear(stripT) || !IsNear(firstS) || !IsNear(s))
                    return false;
                std::int64_t t = stripT;
                // A strip that is one high has no offset within it, and none is coded; reading one
                // would put all later numbers out of step.
                if (m_params.logStrips > 0) {
                    const std::optional<std::int64_t> it =
                        ReadBitsOr(&Jbig2TextContexts::it, m_params.logStrips);
                    if (!IsNumber(it))
                        return false;
                    t += *it;
                }
                if (!DrawInstance(s, t))
                    return false;
                ++done;
                // Even the last strip ends with its mark, which a dictionary that goes on after
                // the text must read; but no more instances are drawn than the region has.
                const std::optional<std::int64_t> ds =
                    Read(&Jbig2TextContexts::ds, m_params.tables.ds);
                // An empty value is a failed read, whereas the out-of-band mark is the regular end
                // of a strip, so IsNumber() would be too strict here.
                if (!ds)
                    return false;
                if (*ds == kOutOfBand || done == m_params.instances)
                    break;
                // DrawInstance() left `s` on the last column or row of the symbol, and the gap
                // counts from there: s 29, ds 3 and an offset of -1 give 31.
                s += *ds + m_params.dsOffset;
            }
        }
        return true;
    }

private:
    // A number with the arithmetic integer or the Huffman table; kOutOfBand for the end of a
    // series.
    std::optional<std::int64_t> Read(ArithmeticInteger Jbig2TextContexts::*integer,
                                     const HuffmanTable* table) {
        if (!m_budget.SpendValues(1))
            return std::nullopt;
        return m_source.decoder ? ReadArithmetic(integer) : ReadHuffman(table);
    }

    // An empty result of the integer decoder is taken as the end of a series and becomes
    // kOutOfBand, so that an empty result of Read() is left to mean failure.
    std::optional<std::int64_t> ReadArithmetic(ArithmeticInteger Jbig2TextContexts::*integer) {
        const std::optional<std::int64_t> value =
            (m_source.contexts->*integer).Decode(*m_source.decoder);
        return value ? *value : kOutOfBand;
    }

    std::optional<std::int64_t> ReadHuffman(const HuffmanTable* table) {
        const std::optional<std::int64_t> value = table->Decode(*m_source.bits);
        // Checked after decoding, so a value whose code ran past the end of the data is dropped.
        return m_source.bits->Overran() ? std::nullopt : value;
    }

    // Huffman coding has some numbers as plain bits.
    std::optional<std::int64_t> ReadBitsOr(ArithmeticInteger Jbig2TextContexts::*integer,
                                           int bits) {
        if (!m_budget.SpendValues(1))
            return std::nullopt;
        if (m_source.decoder)
            return ReadArithmetic(integer);
        const std::uint32_t value = m_source.bits->Read(bits);
        return m_source.bits->Overran() ? std::nullopt : std::optional<std::int64_t>(value);
    }

    // With Huffman coding the number comes from the table of symbol codes if there is one, else
    // from plain bits; a code length of 0 reads nothing and means symbol 0. DrawInstance() checks
    // the number against the list.
    std::optional<std::uint64_t> ReadSymbolId() {
        if (!m_budget.SpendValues(1))
            return std::nullopt;
        if (m_source.decoder)
            return m_source.contexts->id.Decode(*m_source.decoder);
        BitReader& bits = *m_source.bits;
        std::optional<std::int64_t> id;
        if (m_params.tables.symbolIds)
            id = m_params.tables.symbolIds->Decode(bits);
        else if (m_params.symbolCodeLength > 0)
            id = bits.Read(m_params.symbolCodeLength);
        else
            id = 0;
        if (!IsNumber(id) || *id < 0 || bits.Overran())
            return std::nullopt;
        return static_cast<std::uint64_t>(*id);
    }

    // One instance at strip coordinate `s`, `t`; it moves the cursor on past the symbol.
    bool DrawInstance(std::int64_t& s, std::int64_t t) {
        const std::optional<std::uint64_t> id = ReadSymbolId();
        // An empty symbol list fails here too, since no number is below a size of 0.
        if (!id || *id >= m_params.symbols.size())
            return false;
        const Jbig2Bitmap& symbol = m_params.symbols[*id];
        std::optional<std::int64_t> refined = 0;
        if (m_params.refine)
            refined = ReadBitsOr(&Jbig2TextContexts::ri, 1);
        if (!IsNumber(refined))
            return false;
        std::optional<Jbig2Bitmap> refinement;
        if (*refined != 0) {
            refinement = Refine(symbol);
            if (!refinement)
                return false;
        }
        const Jbig2Bitmap& drawn = refinement ? *refinement : symbol;
        const std::int64_t width = drawn.Width();
        const std::int64_t height = drawn.Height();
        const bool right =
            m_params.corner == Jbig2Corner::TopRight || m_params.corner == Jbig2Corner::BottomRight;
        const bool bottom = m_params.corner == Jbig2Corner::BottomLeft ||
                            m_params.corner == Jbig2Corner::BottomRight;
        // The cursor runs along the strip, to the symbol's far side: before the symbol is placed
        // when it is placed by that side, after otherwise.
        const std::int64_t along = (m_params.transposed ? height : width) - 1;
        // Take a symbol 10 wide, not transposed, with `s` at 20. Placed by a left corner, x is 20
        // and `s` moves to 29 afterwards; by a right corner, `s` moves to 29 first and x is 29 - 9
        // = 20. It covers columns 20 to 29 either way.
        const bool placedByFarSide = m_params.transposed ? bottom : right;
        if (placedByFarSide)
            s += along;
        // In a transposed region the strips run down the page, so `s` is a row and `t` a column.
        std::int64_t x = m_params.transposed ? t : s;
        std::int64_t y = m_params.transposed ? s : t;
        if (right)
            x -= width - 1;
        // Combine() is given the top left corner, but with a bottom corner y names the last row: a
        // height of 12 at row 40 starts at 40 - 11 = 29.
        if (bottom)
            y -= height - 1;
        if (!placedByFarSide)
            s += along;
        return m_region.Combine(drawn, x, y, m_params.combination);
    }

    // Makes a refined copy and leaves the dictionary's symbol as it is, since other instances may
    // draw it again. The four differences are coded in the order width, height, x, y.
    std::optional<Jbig2Bitmap> Refine(const Jbig2Bitmap& symbol) {
        std::optional<std::int64_t> deltas[4];
        ArithmeticInteger Jbig2TextContexts::*const integers[] = {
            &Jbig2TextContexts::rdw, &Jbig2TextContexts::rdh, &Jbig2TextContexts::rdx,
            &Jbig2TextContexts::rdy};
        const HuffmanTable* const tables[] = {m_params.tables.rdw, m_params.tables.rdh,
                                              m_params.tables.rdx, m_params.tables.rdy};
        for (int i = 0; i < 4; ++i) {
            deltas[i] = Read(integers[i], tables[i]);
            if (!IsNumber(deltas[i]))
                return std::nullopt;
        }
        const std::int64_t width = std::int64_t{symbol.Width()} + *deltas[0];
        const std::int64_t height = std::int64_t{symbol.Height()} + *deltas[1];
        // Half of the growth goes to each side, rounded down: a width difference of 5 shifts by 2,
        // one of -3 by -2, before the coded shift is added.
        const std::int64_t dx = (*deltas[0] >> 1) + *deltas[2];
        const std::int64_t dy = (*deltas[1] >> 1) + *deltas[3];
        constexpr std::int64_t kMaxSide = std::numeric_limits<std::uint32_t>::max();
        constexpr std::int64_t kMaxShift = std::numeric_limits<std::int32_t>::max();
        // These limits make the narrowing casts below exact and keep the product within 64 bits.
        // The pixels are paid for before the bitmap is allocated.
        if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
            std::abs(dx) > kMaxShift || std::abs(dy) > kMaxShift ||
            !m_budget.SpendPixels(static_cast<std::uint64_t>(width) * height))
            return std::nullopt;

        // Declared out here because `decoder` may point to it until the refinement is decoded.
        std::optional<MqDecoder> ownDecoder;
        MqDecoder* decoder = m_source.decoder;
        if (!decoder) {
            // Huffman coding gives the size of the arithmetic data that follow, from a whole byte.
            BitReader& bits = *m_source.bits;
            if (!m_budget.SpendValues(1))
                return std::nullopt;
            const std::optional<std::int64_t> size = ReadHuffman(m_params.tables.rsize);
            if (!IsNumber(size) || *size < 0)
                return std::nullopt;
            bits.AlignToByte();
            const std::span<const std::uint8_t> rest = bits.RestFromByte();
            if (bits.Overran() || static_cast<std::uint64_t>(*size) > rest.size())
                return std::nullopt;
            ownDecoder.emplace(rest.first(static_cast<std::size_t>(*size)));
            decoder = &*ownDecoder;
            // The Huffman numbers go on after the arithmetic data, however many of those bytes the
            // decoder really used.
            bits.SkipBytes(static_cast<std::size_t>(*size));
        }
        std::optional<Jbig2Bitmap> refined = Jbig2Bitmap::Make(static_cast<std::uint32_t>(width),
                                                               static_cast<std::uint32_t>(height));
        if (!refined)
            return std::nullopt;
        RefinementParams params;
        params.templateId = m_params.refinementTemplate;
        params.reference = &symbol;
        params.dx = static_cast<std::int32_t>(dx);
        params.dy = static_cast<std::int32_t>(dy);
        params.adaptive = m_params.refinementAdaptive;
        // The refinement statistics carry on from one symbol to the next, even in Huffman coding,
        // where each symbol gets a new decoder.
        if (!DecodeRefinementRegion(params, *decoder, m_source.contexts->refinement.data(),
                                    *refined))
            return std::nullopt;
        return refined;
    }

    const Jbig2TextParams& m_params;
    Jbig2TextSource m_source;
    Jbig2WorkBudget& m_budget;
    Jbig2Bitmap& m_region;
};

// The standard tables that the fields of the Huffman flags select; 0 asks for a custom table.
constexpr int kFirstSTables[] = {6, 7, -1, 0};
// The value of the flag field is the index: 1 selects standard table 9, and 3 a custom table.
constexpr int kSpaceTables[] = {8, 9, 10, 0};
constexpr int kStripTables[] = {11, 12, 13, 0};
// T.88 gives the field value 2 no meaning here, hence the -1.
constexpr int kDeltaTables[] = {14, 15, -1, 0};
constexpr int kSizeTables[] = {1, 0};

// The code lengths of the symbol numbers, themselves coded as runs (7.4.3.1.7).
HuffmanTable ReadSymbolIdTable(BitReader& bits, std::size_t symbolCount, Jbig2WorkBudget& budget) {
    constexpr int kRunCodes = 35;
    constexpr int kLengthBits = 4;
    HuffmanLine runLines[kRunCodes];
    for (int i = 0; i < kRunCodes; ++i)
        runLines[i] = {static_cast<std::uint8_t>(bits.Read(kLengthBits)), 0, i};
    const HuffmanTable runs = HuffmanTable::FromLines(runLines);
    Buffer<HuffmanLine> lines = Buffer<HuffmanLine>::Allocate(symbolCount);
    if (!runs || !lines)
        return {};
    constexpr std::int64_t kRepeatLast = 32;
    constexpr std::int64_t kShortZeros = 33;
    std::size_t count = 0;
    std::uint8_t last = 0;
    while (count < symbolCount) {
        const std::optional<std::int64_t> code = runs.Decode(bits);
        if (!code || bits.Overran() || !budget.SpendValues(1))
            return {};
        std::size_t repeat = 1;
        std::uint8_t length = static_cast<std::uint8_t>(*code);
        if (*code == kRepeatLast) {
            if (count == 0)
                return {};
            repeat = 3 + bits.Read(2);
            length = last;
        } else if (*code >= kShortZeros) {
            // Code 33 covers 3 to 10 symbols and code 34 covers 11 to 138: after 33, the bits 010
            // give 3 + 2 = 5 zeros.
            repeat = *code == kShortZeros ? 3 + bits.Read(3) : 11 + bits.Read(7);
            length = 0;
        }
        // A run may not pass the last symbol, or the loop below would write beyond `lines`. The
        // subtraction cannot wrap, as `count` is below `symbolCount` here.
        if (repeat > symbolCount - count)
            return {};
        for (; repeat > 0; --repeat, ++count)
            lines[count] = {length, 0, static_cast<std::int32_t>(count)};
        last = length;
    }
    // The instances begin on a whole byte after the table, and the caller goes on with this same
    // reader.
    bits.AlignToByte();
    return HuffmanTable::FromLines(lines.span());
}

}  // namespace

int Jbig2SymbolCodeLength(std::uint64_t count) {
    // The highest number decides: 5 symbols go up to 4, which takes 3 bits, while 4 symbols go up
    // to 3, which takes 2. The test for small counts also keeps 0 - 1 from wrapping.
    return count <= 1 ? 0 : static_cast<int>(std::bit_width(count - 1));
}

bool DecodeTextInstances(const Jbig2TextParams& params, Jbig2TextSource source,
                         Jbig2WorkBudget& budget, Jbig2Bitmap& region) {
    // Refine() uses these contexts with either coding, so a Huffman source needs them as well.
    if (params.refine && (!source.contexts || !source.contexts->refinement))
        return false;
    return TextDecoder(params, source, budget, region).Decode();
}

bool DecodeTextRegion(const Jbig2SegmentInput& input, const Jbig2RegionInformation& information,
                      std::span<const std::uint8_t> data, Jbig2Bitmap& region) {
    static_cast<void>(information);
    ByteCursor in(data);
    const std::uint32_t flags = BigEndian(in.Take(2));
    Jbig2TextParams params;
    params.huffman = flags & 0x0001;
    params.refine = flags & 0x0002;
    params.logStrips = flags >> 2 & 3;
    params.corner = static_cast<Jbig2Corner>(flags >> 4 & 3);
    params.transposed = flags & 0x0040;
    params.combination = static_cast<Jbig2Combination>(flags >> 7 & 3);
    const bool blackBackground = flags & 0x0200;
    // Five bits, signed.
    params.dsOffset = static_cast<int>(flags >> 10 & 0x1F) - (flags & 0x4000 ? 32 : 0);
    params.refinementTemplate = static_cast<std::uint8_t>(flags >> 15 & 1);
    const std::uint32_t tableFlags = params.huffman ? BigEndian(in.Take(2)) : 0;
    // Template 1 has no movable pixels, so the bytes are there for template 0 alone; reading them
    // otherwise would shift the instance count.
    if (params.refine && params.refinementTemplate == 0) {
        for (Jbig2Offset& pixel : params.refinementAdaptive) {
            pixel.x = static_cast<std::int8_t>(in.U8());
            pixel.y = static_cast<std::int8_t>(in.U8());
        }
    }
    params.instances = BigEndian(in.Take(4));
    // One check covers all the header reads above, before their values reach a decoder.
    if (!in.Ok())
        return false;
    const std::span<const std::uint8_t> coded = data.subspan(in.Position());
    // For 100 bytes this allows 65536 + 100 * 1024 = 167936 numbers.
    Jbig2WorkBudget budget(data.size());

    // The symbols of the dictionaries that it refers to, in order.
    std::size_t symbolCount = 0;
    // The first pass counts and the second fills, so both must skip the same results. The pointers
    // are borrowed from the dictionaries, which must stay alive until the region is drawn.
    for (Jbig2Result* result : input.referred) {
        if (result && result->GetKind() == Jbig2Result::Kind::Symbols)
            symbolCount += static_cast<Jbig2Symbols*>(result)->exported.size();
    }
    Buffer<const Jbig2Bitmap*> symbols = Buffer<const Jbig2Bitmap*>::Allocate(symbolCount);
    if (!symbols)
        return false;
    std::size_t next = 0;
    for (Jbig2Result* result : input.referred) {
        if (result && result->GetKind() == Jbig2Result::Kind::Symbols) {
            for (const Jbig2Bitmap* symbol : static_cast<Jbig2Symbols*>(result)->exported)
                symbols[next++] = symbol;
        }
    }
    params.symbols = {symbols.span(), nullptr, 0};
    params.symbolCodeLength = Jbig2SymbolCodeLength(symbolCount);

    Jbig2TextContexts contexts;
    if (params.refine) {
        RefinementParams refinement;
        refinement.templateId = params.refinementTemplate;
        contexts.refinement = MakeRefinementContexts(refinement);
        if (!contexts.refinement)
            return false;
    }
    // This must come before the instances, which are combined with what the region already holds.
    if (blackBackground)
        region.Clear(1);

    if (!params.huffman) {
        std::optional<ArithmeticSymbolId> ids = ArithmeticSymbolId::Make(params.symbolCodeLength);
        if (!ids)
            return false;
        contexts.id = std::move(*ids);
        MqDecoder decoder(coded);
        return DecodeTextInstances(params, {&decoder, &contexts, nullptr}, budget, region);
    }

    // Refinement tables are chosen only for a region that refines, whatever the flags say.
    Jbig2CustomTables custom(input.referred);
    Jbig2TableChoice tables[8];
    // T.88 hands out custom tables in the order of these fields, so the calls must stay in this
    // order.
    const bool chosen =
        tables[0].Choose(tableFlags & 3, kFirstSTables, custom) &&
        tables[1].Choose(tableFlags >> 2 & 3, kSpaceTables, custom) &&
        tables[2].Choose(tableFlags >> 4 & 3, kStripTables, custom) &&
        (!params.refine || (tables[3].Choose(tableFlags >> 6 & 3, kDeltaTables, custom) &&
                            tables[4].Choose(tableFlags >> 8 & 3, kDeltaTables, custom) &&
                            tables[5].Choose(tableFlags >> 10 & 3, kDeltaTables, custom) &&
                            tables[6].Choose(tableFlags >> 12 & 3, kDeltaTables, custom) &&
                            tables[7].Choose(tableFlags >> 14 & 1, kSizeTables, custom)));
    if (!chosen)
        return false;
    // The order is that of the members of Jbig2TextTables. The pointers lead into `tables`, which
    // must live until decoding ends.
    params.tables = {tables[0].get(), tables[1].get(), tables[2].get(), tables[3].get(),
                     tables[4].get(), tables[5].get(), tables[6].get(), tables[7].get()};
    BitReader bits(coded);
    const HuffmanTable symbolIds = ReadSymbolIdTable(bits, symbolCount, budget);
    if (!symbolIds)
        return false;
    params.tables.symbolIds = &symbolIds;
    return DecodeTextInstances(params, {nullptr, &contexts, &bits}, budget, region);
}

}  // namespace tessel
