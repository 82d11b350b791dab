/*
 * Decodes a symbol dictionary segment into its new bitmaps and the list of symbols that it
 * exports. Decode() runs the steps in a fixed order, since each relies on members that earlier
 * ones filled: header, input symbols, tables, coding state, height classes, exports. Either
 * m_decoder (arithmetic) or m_bits (Huffman) is set, and Read() hides which from most of the code.
 * New symbols may be built from input symbols and from new ones before them. Exported entries are
 * plain pointers, some into other dictionaries, so those must outlive their use.
 */
#include "codec/jbig2/symbol_dictionary.h"

#include <climits>

#include "codec/byte_order.h"
#include "codec/jbig2/generic_region.h"
#include "codec/jbig2/huffman.h"
#include "codec/jbig2/refinement_region.h"
#include "codec/jbig2/segment_decoders.h"
#include "codec/jbig2/text_region.h"

namespace tessel {
namespace {

constexpr std::int64_t kOutOfBand = HuffmanTable::kOutOfBand;
// Sizes and shifts are summed in 64 bits and held against these limits before they are narrowed.
constexpr std::int64_t kMaxSide = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kMaxShift = std::numeric_limits<std::int32_t>::max();

// The standard tables that the fields of the flags select; 0 asks for a custom table.
constexpr int kHeightTables[] = {4, 5, -1, 0};
// The field's value is the index: 0 picks table 2, 1 picks table 3 and 3 a custom one. T.88 gives
// 2 no meaning, hence the -1.
constexpr int kWidthTables[] = {2, 3, -1, 0};
constexpr int kSizeTables[] = {1, 0};
// What aggregated symbols are coded with under Huffman coding.
constexpr int kFirstSTables[] = {6};
// Lists of one entry let fixed tables go through the same Choose() as selectable ones, with a
// field of 0.
constexpr int kSpaceTables[] = {8};
constexpr int kStripTables[] = {11};
constexpr int kDeltaTables[] = {15};
constexpr int kPlainSizeTables[] = {1};

// False both for a failed read and for the out-of-band value. Only the width step has to tell the
// two apart, so it does not use this.
bool IsNumber(const std::optional<std::int64_t>& value) {
    return value && *value != kOutOfBand;
}

// Good for one Decode() only, which moves the results out of the members. It keeps a reference to
// the input, which must stay alive meanwhile.
class DictionaryDecoder {
public:
    // The work budget comes from the size of the segment's data, so a small segment cannot ask for
    // unlimited decoding.
    explicit DictionaryDecoder(const Jbig2SegmentInput& input)
        : m_input(input), m_budget(input.header.data.size()), m_custom(input.referred) {}

    std::unique_ptr<Jbig2Result> Decode() {
        m_result = MakeUnique<Jbig2Symbols>();
        if (!m_result || !ReadHeader() || !GatherInputs() || !ChooseTables() || !PrepareCoding() ||
            !DecodeHeightClasses() || !Export())
            return nullptr;
        // Done last, because the next dictionary wants the statistics as they stand after the
        // final symbol, and moving them empties the decoder's own.
        if (m_retainsContexts) {
            m_result->genericContexts = std::move(m_generic);
            m_result->refinementContexts = std::move(m_text.refinement);
        }
        // The move is needed: a member is not moved implicitly on return, and the pointer changes
        // to the base type.
        return std::move(m_result);
    }

private:
    // The flags, the adaptive pixels and the counts (7.4.3.1).
    bool ReadHeader() {
        ByteCursor in(m_input.header.data);
        // For example, 0x0055 means Huffman coding without aggregates, height field 1 (table 5),
        // width field 1 (table 3) and a size field of 1 (a custom table).
        const std::uint32_t flags = BigEndian(in.Take(2));
        m_huffman = flags & 0x0001;
        m_aggregates = flags & 0x0002;
        m_heightField = flags >> 2 & 3;
        m_widthField = flags >> 4 & 3;
        m_sizeField = flags >> 6 & 1;
        m_instancesField = flags >> 7 & 1;
        m_usesContexts = flags & 0x0100;
        m_retainsContexts = flags & 0x0200;
        m_genericParams.templateId = static_cast<std::uint8_t>(flags >> 10 & 3);
        m_refinementTemplate = static_cast<std::uint8_t>(flags >> 12 & 1);
        // These bytes exist only under arithmetic coding. Reading them in the wrong case would
        // shift the counts that follow. Each coordinate is signed: 0xFF is -1.
        if (!m_huffman) {
            const int pixels = m_genericParams.templateId == 0 ? 4 : 1;
            for (int i = 0; i < pixels; ++i) {
                m_genericParams.adaptive[i].x = static_cast<std::int8_t>(in.U8());
                m_genericParams.adaptive[i].y = static_cast<std::int8_t>(in.U8());
            }
        }
        if (m_aggregates && m_refinementTemplate == 0) {
            for (Jbig2Offset& pixel : m_refinementAdaptive) {
                pixel.x = static_cast<std::int8_t>(in.U8());
                pixel.y = static_cast<std::int8_t>(in.U8());
            }
        }
        m_exportedCount = BigEndian(in.Take(4));
        m_newCount = BigEndian(in.Take(4));
        // One check covers all reads above; nothing has used the counts until here.
        if (!in.Ok())
            return false;
        m_coded = m_input.header.data.subspan(in.Position());
        return true;
    }

    // The symbols of the dictionaries that it refers to, in order.
    bool GatherInputs() {
        // Kept in 64 bits so that the sum with the new symbols cannot wrap before it is compared
        // with INT_MAX, the limit set by the int sizes and indexes of the array of new symbols.
        std::uint64_t count = 0;
        for (Jbig2Result* result : m_input.referred) {
            if (result && result->GetKind() == Jbig2Result::Kind::Symbols)
                count += static_cast<Jbig2Symbols*>(result)->exported.size();
        }
        // Every new symbol takes a number to code, so the budget bounds their count.
        if (count + m_newCount > INT_MAX || !m_budget.HasValues(m_newCount))
            return false;
        m_inputs = Buffer<const Jbig2Bitmap*>::Allocate(count);
        if (!m_inputs)
            return false;
        std::size_t next = 0;
        // Must pick the same results as the counting loop, or `next` would run past the buffer.
        // The last dictionary met stays in m_lastDictionary for TakeOverContexts().
        for (Jbig2Result* result : m_input.referred) {
            if (result && result->GetKind() == Jbig2Result::Kind::Symbols) {
                m_lastDictionary = static_cast<Jbig2Symbols*>(result);
                for (const Jbig2Bitmap* symbol : m_lastDictionary->exported)
                    m_inputs[next++] = symbol;
            }
        }
        // Counts all new symbols, even those not decoded yet, so the length of an identifier stays
        // the same throughout the segment. An identifier can thus name a symbol that does not
        // exist yet, which RefineOne() has to refuse.
        m_codeLength = Jbig2SymbolCodeLength(count + m_newCount);
        return true;
    }

    // Fields that T.88 wants to be 0 where they are not used are not looked at there.
    bool ChooseTables() {
        if (!m_huffman)
            return true;
        if (!m_plainSizeForExport.Choose(0, kPlainSizeTables, m_custom))
            return false;
        // T.88 assigns the custom tables in the order of the fields: height, width, bitmap size,
        // then instances. These calls must keep to it.
        if (!m_height.Choose(m_heightField, kHeightTables, m_custom) ||
            !m_width.Choose(m_widthField, kWidthTables, m_custom))
            return false;
        // The bitmap size is needed only for collective bitmaps, which aggregated symbols do not
        // have; those need the tables of a text region instead.
        if (!m_aggregates)
            return m_size.Choose(m_sizeField, kSizeTables, m_custom);
        return m_instances.Choose(m_instancesField, kSizeTables, m_custom) &&
               m_firstS.Choose(0, kFirstSTables, m_custom) &&
               m_space.Choose(0, kSpaceTables, m_custom) &&
               m_strip.Choose(0, kStripTables, m_custom) &&
               m_delta.Choose(0, kDeltaTables, m_custom) &&
               m_plainSize.Choose(0, kPlainSizeTables, m_custom);
    }

    bool PrepareCoding() {
        if (m_huffman) {
            m_bits.emplace(m_coded);
        } else {
            m_decoder.emplace(m_coded);
            m_generic = MakeGenericContexts(m_genericParams);
            if (!m_generic)
                return false;
        }
        // Under Huffman coding identifiers are plain bits and need no contexts.
        if (m_aggregates && !m_huffman) {
            std::optional<ArithmeticSymbolId> ids = ArithmeticSymbolId::Make(m_codeLength);
            if (!ids)
                return false;
            m_text.id = std::move(*ids);
        }
        // Needed under Huffman coding too, since refinement data are arithmetically coded even
        // there.
        if (m_aggregates) {
            m_text.refinement = MakeRefinementContexts(RefinementTemplate());
            if (!m_text.refinement)
                return false;
        }
        // Comes last because it copies into the buffers made above and compares their sizes.
        return !m_usesContexts || TakeOverContexts();
    }

    // The statistics that the last dictionary referred to kept, for the same coding.
    bool TakeOverContexts() {
        if (!m_lastDictionary)
            return false;
        // Copied rather than moved, as other segments may refer to the same dictionary. Another
        // template can mean another number of contexts, so a difference in size fails instead of
        // writing past the end.
        const auto copy = [](const Buffer<MqContext>& from, Buffer<MqContext>& to) {
            if (from.size() != to.size())
                return false;
            std::copy(from.begin(), from.end(), to.begin());
            return true;
        };
        return (m_huffman || copy(m_lastDictionary->genericContexts, m_generic)) &&
               (!m_aggregates || copy(m_lastDictionary->refinementContexts, m_text.refinement));
    }

    // Leaves out the reference and the shift, which RefineOne() adds for each symbol.
    RefinementParams RefinementTemplate() const {
        RefinementParams params;
        params.templateId = m_refinementTemplate;
        params.adaptive = m_refinementAdaptive;
        return params;
    }

    // Reads one value with whichever coding is in use; the argument for the other one is ignored.
    // Nothing means that decoding must stop, while kOutOfBand is a valid answer that the caller
    // has to judge.
    std::optional<std::int64_t> Read(ArithmeticInteger& integer, const Jbig2TableChoice& table) {
        if (!m_budget.SpendValues(1))
            return std::nullopt;
        if (m_decoder) {
            const std::optional<std::int64_t> value = integer.Decode(*m_decoder);
            // The arithmetic decoder reports out-of-band as no value, so it is turned into the
            // constant that Huffman tables use.
            return value ? *value : kOutOfBand;
        }
        const std::optional<std::int64_t> value = table.get()->Decode(*m_bits);
        return m_bits->Overran() ? std::nullopt : value;
    }

    // Heights add up over the classes, while widths start again from 0 in each. Height steps of 10
    // and 2 give classes 10 and 12 high; width steps of 5, 1 and out-of-band give two symbols, 5
    // and 6 wide.
    bool DecodeHeightClasses() {
        std::int64_t height = 0;
        std::uint32_t count = 0;
        while (count < m_newCount) {
            // Arithmetic decoding can go on producing values after its data have ended, so the
            // loop has to ask.
            if (m_decoder && m_decoder->Exhausted())
                return false;
            const std::optional<std::int64_t> heightStep = Read(m_heightSteps, m_height);
            if (!IsNumber(heightStep))
                return false;
            height += *heightStep;
            if (height < 0 || height > kMaxSide)
                return false;
            std::int64_t width = 0;
            std::uint64_t totalWidth = 0;
            const std::uint32_t first = count;
            for (;;) {
                const std::optional<std::int64_t> widthStep = Read(m_widthSteps, m_width);
                if (!widthStep)
                    return false;
                if (*widthStep == kOutOfBand)
                    break;
                width += *widthStep;
                // A class ends only with out-of-band, so a further width after the last symbol is
                // an error. The array grows by one symbol at a time, which ties memory to what was
                // decoded and not to the count in the header.
                if (count == m_newCount || width < 0 || width > kMaxSide ||
                    !m_result->decoded.SetSize(static_cast<int>(count) + 1))
                    return false;
                totalWidth += width;
                if (!DecodeSymbol(count, static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height)))
                    return false;
                // Raised only once the symbol is complete.
                ++count;
                if (m_decoder && m_decoder->Exhausted() && count < m_newCount)
                    return false;
            }
            if (m_huffman && !m_aggregates &&
                !DecodeCollectiveBitmap(first, count, totalWidth,
                                        static_cast<std::uint32_t>(height)))
                return false;
        }
        return true;
    }

    // Input symbols come first, then the first `count` new ones: with 5 inputs and a count of 2,
    // identifiers 0 to 4 are inputs and 5 and 6 are new. Made afresh for each use, as the array of
    // new symbols grows in between.
    Jbig2SymbolList SymbolsSoFar(std::uint32_t count) const {
        return {m_inputs.span(), m_result->decoded.GetData(), count};
    }

    // Symbol `index` of the new ones, whose place in the array is made.
    bool DecodeSymbol(std::uint32_t index, std::uint32_t width, std::uint32_t height) {
        Jbig2Bitmap& symbol = m_result->decoded[static_cast<int>(index)];
        std::optional<Jbig2Bitmap> bitmap = Jbig2Bitmap::Make(width, height);
        if (!bitmap)
            return false;
        // The bitmap is kept for its width, by which DecodeCollectiveBitmap() later cuts the class
        // apart.
        if (m_huffman && !m_aggregates) {
            // Its pixels come with those of its height class.
            symbol = std::move(*bitmap);
            return true;
        }
        // Charged before any pixel is decoded. The product of two 32-bit sides fits in 64 bits.
        if (!m_budget.SpendPixels(std::uint64_t{width} * height))
            return false;
        if (!m_aggregates) {
            // The contexts are shared by all symbols of the segment, so what one teaches them
            // helps the next.
            if (!DecodeGenericRegion(m_genericParams, *m_decoder, m_generic.data(), *bitmap))
                return false;
        } else {
            const std::optional<std::int64_t> instances = Read(m_aggregateSizes, m_instances);
            if (!IsNumber(instances) || *instances < 1)
                return false;
            // A single instance has a shorter form of its own: an identifier and a shift, without
            // the strips and positions of a text region.
            const bool done =
                *instances == 1 ? RefineOne(index, *bitmap)
                                : Aggregate(index, static_cast<std::uint64_t>(*instances), *bitmap);
            if (!done)
                return false;
        }
        symbol = std::move(*bitmap);
        return true;
    }

    // A symbol that refines one other (6.5.8.2.2).
    bool RefineOne(std::uint32_t index, Jbig2Bitmap& bitmap) {
        std::uint64_t id = 0;
        if (m_decoder) {
            // Identifiers do not go through Read(), so their cost is charged here.
            if (!m_budget.SpendValues(1))
                return false;
            // With a code length of 0 Huffman coding spends no bits on the identifier, and it
            // stays 0.
            id = m_text.id.Decode(*m_decoder);
        } else if (m_codeLength > 0) {
            id = m_bits->Read(m_codeLength);
        }
        // The list stops before symbol `index`, so a symbol cannot refine itself or a later one.
        const Jbig2SymbolList symbols = SymbolsSoFar(index);
        if (id >= symbols.size())
            return false;
        const std::optional<std::int64_t> dx = Read(m_text.rdx, m_delta);
        const std::optional<std::int64_t> dy = Read(m_text.rdy, m_delta);
        if (!IsNumber(dx) || !IsNumber(dy) || std::abs(*dx) > kMaxShift ||
            std::abs(*dy) > kMaxShift)
            return false;
        RefinementParams params = RefinementTemplate();
        params.reference = &symbols[id];
        params.dx = static_cast<std::int32_t>(*dx);
        params.dy = static_cast<std::int32_t>(*dy);
        if (m_decoder)
            return DecodeRefinementRegion(params, *m_decoder, m_text.refinement.data(), bitmap);

        // Huffman coding gives the size of the arithmetic data that follow, from a whole byte.
        ArithmeticInteger unused;
        const std::optional<std::int64_t> size = Read(unused, m_plainSize);
        if (!IsNumber(size) || *size < 0)
            return false;
        // The order is fixed: the size, padding to a whole byte, then the arithmetic data.
        m_bits->AlignToByte();
        const std::span<const std::uint8_t> rest = m_bits->RestFromByte();
        if (m_bits->Overran() || static_cast<std::uint64_t>(*size) > rest.size())
            return false;
        // Each symbol gets a new decoder limited to its own bytes, but the refinement contexts
        // carry on from the symbol before.
        MqDecoder decoder(rest.first(static_cast<std::size_t>(*size)));
        // Moves on by the stated size, however many bytes the refinement decoder really used.
        m_bits->SkipBytes(static_cast<std::size_t>(*size));
        return DecodeRefinementRegion(params, decoder, m_text.refinement.data(), bitmap);
    }

    // A symbol drawn as a small text region of others (6.5.8.2.1).
    bool Aggregate(std::uint32_t index, std::uint64_t instances, Jbig2Bitmap& bitmap) {
        Jbig2TextParams params;
        params.huffman = m_huffman;
        params.refine = true;
        params.instances = instances;
        params.symbols = SymbolsSoFar(index);
        params.symbolCodeLength = m_codeLength;
        params.refinementTemplate = m_refinementTemplate;
        params.refinementAdaptive = m_refinementAdaptive;
        if (m_huffman) {
            // The pointers lead to tables held by members, which outlive the call. One table
            // serves all four refinement differences.
            params.tables.fs = m_firstS.get();
            params.tables.ds = m_space.get();
            params.tables.dt = m_strip.get();
            params.tables.rdw = params.tables.rdh = m_delta.get();
            params.tables.rdx = params.tables.rdy = m_delta.get();
            params.tables.rsize = m_plainSize.get();
        }
        // Just one of the two readers is not null. m_text is the same that RefineOne() uses, so
        // both forms of aggregated symbols share statistics.
        const Jbig2TextSource source = {m_decoder ? &*m_decoder : nullptr, &m_text,
                                        m_bits ? &*m_bits : nullptr};
        return DecodeTextInstances(params, source, m_budget, bitmap);
    }

    // The pixels of a height class, side by side, uncompressed or with MMR (6.5.9).
    bool DecodeCollectiveBitmap(std::uint32_t first, std::uint32_t end, std::uint64_t width,
                                std::uint32_t height) {
        ArithmeticInteger unused;
        const std::optional<std::int64_t> size = Read(unused, m_size);
        // The width is tested first, so that neither the product can overflow nor the cast below
        // cut it off.
        if (!IsNumber(size) || *size < 0 || width > kMaxSide ||
            !m_budget.SpendPixels(width * height))
            return false;
        m_bits->AlignToByte();
        const std::span<const std::uint8_t> rest = m_bits->RestFromByte();
        std::optional<Jbig2Bitmap> collective =
            Jbig2Bitmap::Make(static_cast<std::uint32_t>(width), height);
        if (!collective || m_bits->Overran())
            return false;
        std::uint64_t used = static_cast<std::uint64_t>(*size);
        // A size of 0 means uncompressed rows, each padded to whole bytes: 20 pixels by 10 rows
        // take (20 + 7) / 8 * 10 = 30 bytes.
        if (used == 0) {
            used = (width + 7) / 8 * height;
            if (used > rest.size() || !CopyRows(rest, *collective))
                return false;
        } else if (used > rest.size() || !DecodeMmrRegion(rest.first(used), *collective)) {
            return false;
        }
        m_bits->SkipBytes(static_cast<std::size_t>(used));

        // Cuts the strip at the widths stored earlier: symbols 5, 6 and 9 wide start at columns 0,
        // 5 and 11.
        std::int64_t x = 0;
        for (std::uint32_t i = first; i < end; ++i) {
            Jbig2Bitmap& symbol = m_result->decoded[static_cast<int>(i)];
            std::optional<Jbig2Bitmap> pixels = collective->Copy(x, 0, symbol.Width(), height);
            if (!pixels)
                return false;
            x += symbol.Width();
            symbol = std::move(*pixels);
        }
        return true;
    }

    // The caller has checked that `bytes` holds all the rows.
    static bool CopyRows(std::span<const std::uint8_t> bytes, Jbig2Bitmap& bitmap) {
        const std::size_t rowSize = (bitmap.Width() + std::size_t{7}) / 8;
        const int spare = static_cast<int>(8 * rowSize - bitmap.Width());
        for (std::uint32_t y = 0; y < bitmap.Height(); ++y) {
            std::uint8_t* row = bitmap.Row(y);
            if (!row)
                return false;
            std::copy_n(bytes.data() + y * rowSize, rowSize, row);
            // Clears the padding behind the last pixel: at a width of 20 a row has 3 bytes and 4
            // spare bits, so the mask is 0xF0.
            row[rowSize - 1] &= static_cast<std::uint8_t>(0xFF << spare);
        }
        return true;
    }

    // Which of the symbols in and the new ones it exports: runs of each, in turn (6.5.10).
    bool Export() {
        // Passing symbols on costs a pointer each, so that too is bounded by the data: a chain of
        // small dictionaries that each export all they take must not multiply the memory.
        const std::uint64_t total = m_inputs.size() + std::uint64_t{m_newCount};
        if (m_exportedCount > total || !m_budget.SpendValues(m_exportedCount))
            return false;
        m_result->exported = Buffer<const Jbig2Bitmap*>::Allocate(m_exportedCount);
        if (!m_result->exported)
            return false;
        // Taken after the array of new symbols has reached its final size, because the exported
        // pointers lead into it.
        const Jbig2SymbolList all = SymbolsSoFar(m_newCount);
        std::uint64_t index = 0;
        std::size_t exported = 0;
        // The first run is of symbols left out. With 5 inputs and 3 new symbols, runs of 5 and 3
        // export just the new ones, while 0 and 8 export everything.
        bool exporting = false;
        while (index < total) {
            const std::optional<std::int64_t> run = Read(m_exportRuns, m_plainSizeForExport);
            // `index` never passes `total`, so the subtraction cannot wrap. Runs of 0 do not
            // advance it, but each costs a value from the budget, which ends the loop.
            if (!IsNumber(run) || *run < 0 || static_cast<std::uint64_t>(*run) > total - index)
                return false;
            if (exporting) {
                if (static_cast<std::uint64_t>(*run) > m_exportedCount - exported)
                    return false;
                for (std::int64_t i = 0; i < *run; ++i)
                    m_result->exported[exported++] = &all[index + i];
            }
            index += *run;
            exporting = !exporting;
        }
        // Too many exports were refused in the loop; this refuses too few.
        return exported == m_exportedCount;
    }

    const Jbig2SegmentInput& m_input;
    Jbig2WorkBudget m_budget;
    Jbig2CustomTables m_custom;
    std::unique_ptr<Jbig2Symbols> m_result;

    bool m_huffman = false;
    bool m_aggregates = false;
    unsigned int m_heightField = 0;
    unsigned int m_widthField = 0;
    unsigned int m_sizeField = 0;
    unsigned int m_instancesField = 0;
    bool m_usesContexts = false;
    bool m_retainsContexts = false;
    GenericRegionParams m_genericParams;
    std::uint8_t m_refinementTemplate = 0;
    std::array<Jbig2Offset, 2> m_refinementAdaptive = {};
    std::uint32_t m_exportedCount = 0;
    std::uint32_t m_newCount = 0;
    std::span<const std::uint8_t> m_coded;

    // Borrowed from the dictionaries referred to, not owned.
    Buffer<const Jbig2Bitmap*> m_inputs;
    Jbig2Symbols* m_lastDictionary = nullptr;
    int m_codeLength = 0;

    // PrepareCoding() fills exactly one of these two, and later code tests m_decoder to learn
    // which coding applies.
    std::optional<MqDecoder> m_decoder;
    std::optional<BitReader> m_bits;
    Buffer<MqContext> m_generic;
    ArithmeticInteger m_heightSteps;
    ArithmeticInteger m_widthSteps;
    ArithmeticInteger m_aggregateSizes;
    ArithmeticInteger m_exportRuns;
    Jbig2TextContexts m_text;

    Jbig2TableChoice m_height;
    Jbig2TableChoice m_width;
    Jbig2TableChoice m_size;
    Jbig2TableChoice m_instances;
    Jbig2TableChoice m_firstS;
    Jbig2TableChoice m_space;
    Jbig2TableChoice m_strip;
    Jbig2TableChoice m_delta;
    Jbig2TableChoice m_plainSize;
    Jbig2TableChoice m_plainSizeForExport;
};

}  // namespace

// Null stands for any failure; no partly decoded dictionary is handed out.
std::unique_ptr<Jbig2Result> DecodeSymbolDictionary(const Jbig2SegmentInput& input) {
    return DictionaryDecoder(input).Decode();
}

}  // namespace tessel
