#include "codec/jbig2/page.h"

#include <algorithm>

#include "codec/byte_order.h"
#include "codec/jbig2/arithmetic_decoder.h"
#include "codec/jbig2/bitmap.h"
#include "codec/jbig2/generic_region.h"
#include "codec/jbig2/halftone_region.h"
#include "codec/jbig2/pattern_dictionary.h"
#include "codec/jbig2/refinement_region.h"
#include "codec/jbig2/segment_decoders.h"
#include "codec/jbig2/segments.h"
#include "foundation/checked.h"

namespace tessel {
namespace {

using Type = Jbig2SegmentType;

constexpr std::uint32_t kUnknownHeight = 0xFFFFFFFF;

// What the segments of the page and of no page have left, by segment number.
class ResultStore {
public:
    ResultStore() = default;
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    ~ResultStore() {
        for (std::size_t i = 0; i < m_count; ++i)
            delete m_entries[i].result;
    }

    // Takes over `result`, which may be null. False when memory runs out.
    [[nodiscard]] bool Add(std::uint32_t number, std::unique_ptr<Jbig2Result> result) {
        if (m_count == m_entries.size() &&
            !m_entries.Resize(std::max<std::size_t>(16, m_count * 2)))
            return false;
        // Numbers mostly rise, so the entries stay in order at little cost.
        std::size_t place = m_count;
        while (place > 0 && m_entries[place - 1].number > number)
            --place;
        std::copy_backward(m_entries.begin() + place, m_entries.begin() + m_count,
                           m_entries.begin() + m_count + 1);
        m_entries[place] = {number, result.release()};
        ++m_count;
        return true;
    }

    // Whether the segment came before, and what it left, which may be nothing.
    bool Find(std::uint32_t number, Jbig2Result*& result) const {
        const Entry* begin = m_entries.begin();
        const Entry* end = begin + m_count;
        const Entry* entry = std::lower_bound(
            begin, end, number,
            [](const Entry& candidate, std::uint32_t wanted) { return candidate.number < wanted; });
        if (entry == end || entry->number != number)
            return false;
        result = entry->result;
        return true;
    }

private:
    struct Entry {
        std::uint32_t number;
        Jbig2Result* result;
    };

    Buffer<Entry> m_entries;
    std::size_t m_count = 0;
};

struct PageInformation {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int defaultPixel = 0;
    Jbig2Combination defaultCombination = Jbig2Combination::Or;
    bool combinationOverridden = false;
};

Jbig2Combination ToCombination(std::uint8_t bits) {
    return static_cast<Jbig2Combination>(std::min<std::uint8_t>(bits, 4));
}

class PageDecoder {
public:
    explicit PageDecoder(std::uint32_t index) : m_index(index) {}

    DibPtr Decode(std::span<const std::uint8_t> file) {
        std::optional<Jbig2SegmentReader> reader = Jbig2SegmentReader::Open(file);
        if (!reader)
            return nullptr;
        bool ended = false;
        while (!ended) {
            std::optional<Jbig2SegmentHeader> segment = reader->Next();
            if (!segment)
                break;
            if (!Take(*segment, ended))
                return nullptr;
        }
        // A page that was cut short of its segments is not one.
        if (reader->Failed() && !ended)
            return nullptr;
        return Finish();
    }

private:
    // False when the page fails; `ended` once the page is complete.
    bool Take(const Jbig2SegmentHeader& segment, bool& ended) {
        if (segment.type == Type::EndOfFile) {
            ended = true;
            return true;
        }
        if (segment.type == Type::PageInformation && segment.page != 0 && !m_pageNumber) {
            if (m_pagesSeen++ == m_index) {
                m_pageNumber = segment.page;
                return ReadPageInformation(segment.data) && m_results.Add(segment.number, nullptr);
            }
        }
        const bool ours = segment.page == 0 || (m_pageNumber && segment.page == *m_pageNumber);
        if (!ours)
            return true;
        // Until our page begins, only what belongs to no page is of use.
        if (!m_page && segment.page != 0)
            return true;
        std::unique_ptr<Jbig2Result> result;
        if (!TakeOurs(segment, result, ended))
            return false;
        return m_results.Add(segment.number, std::move(result));
    }

    bool TakeOurs(const Jbig2SegmentHeader& segment, std::unique_ptr<Jbig2Result>& result,
                  bool& ended) {
        Buffer<Jbig2Result*> referred = Buffer<Jbig2Result*>::Allocate(segment.referredTo.size());
        if (!referred)
            return false;
        for (std::size_t i = 0; i < segment.referredTo.size(); ++i) {
            if (!m_results.Find(segment.referredTo[i], referred[i]))
                return false;
        }
        const Jbig2SegmentInput input = {segment, referred.span()};
        switch (segment.type) {
            case Type::SymbolDictionary:
                result = DecodeSymbolDictionary(input);
                return result != nullptr;
            case Type::Tables:
                result = DecodeTableSegment(input);
                return result != nullptr;
            case Type::PatternDictionary:
                result = DecodePatternDictionary(segment.data);
                return result != nullptr;
            case Type::IntermediateTextRegion:
            case Type::ImmediateTextRegion:
            case Type::ImmediateLosslessTextRegion:
            case Type::IntermediateHalftoneRegion:
            case Type::ImmediateHalftoneRegion:
            case Type::ImmediateLosslessHalftoneRegion:
            case Type::IntermediateGenericRegion:
            case Type::ImmediateGenericRegion:
            case Type::ImmediateLosslessGenericRegion:
            case Type::IntermediateRefinementRegion:
            case Type::ImmediateRefinementRegion:
            case Type::ImmediateLosslessRefinementRegion:
                return m_page && TakeRegion(input, result);
            case Type::EndOfStripe: {
                ByteCursor in(segment.data);
                const std::uint64_t bottom = std::uint64_t{BigEndian(in.Take(4))} + 1;
                if (!in.Ok() || !m_page)
                    return false;
                m_stripesEnd = std::max(m_stripesEnd, bottom);
                return true;
            }
            case Type::EndOfPage:
                ended = segment.page != 0;
                return true;
            default:
                // Profiles, palettes, extensions and types of the future change nothing here.
                return true;
        }
    }

    bool ReadPageInformation(std::span<const std::uint8_t> data) {
        constexpr std::uint8_t kDefaultPixel = 0x04;
        constexpr std::uint8_t kOverridden = 0x40;
        ByteCursor in(data);
        m_information.width = BigEndian(in.Take(4));
        m_information.height = BigEndian(in.Take(4));
        in.Skip(8);  // The resolution.
        const std::uint8_t flags = in.U8();
        in.Skip(2);  // Striping, which the end of each stripe tells again.
        if (!in.Ok())
            return false;
        m_information.defaultPixel = flags & kDefaultPixel ? 1 : 0;
        m_information.defaultCombination = ToCombination(flags >> 3 & 3);
        m_information.combinationOverridden = flags & kOverridden;
        std::uint64_t height = m_information.height;
        if (height == kUnknownHeight) {
            // It grows with its stripes, as far as a bitmap may.
            if (!FitsDibLimit(m_information.width, 1, CA_DibFormat_Palette1))
                return false;
            height = kMaxDibBytes /
                     PitchOf(static_cast<int>(m_information.width), CA_DibFormat_Palette1);
            height = std::min<std::uint64_t>(height, kUnknownHeight - 1);
        }
        m_page = Jbig2Bitmap::Make(m_information.width, static_cast<std::uint32_t>(height),
                                   m_information.defaultPixel);
        if (!m_page || m_page->IsEmpty())
            return false;
        // Regions are drawn straight into the rows that the bitmap will own, and what no region
        // draws on is never touched. A page that grows, or is black, stores only the rows drawn
        // on until its end.
        return m_information.height == kUnknownHeight || m_information.defaultPixel ||
               m_page->StoreAllRows();
    }

    // Decodes a region segment and puts it on the page, or keeps it when it is intermediate.
    bool TakeRegion(const Jbig2SegmentInput& input, std::unique_ptr<Jbig2Result>& result) {
        const Jbig2SegmentHeader& segment = input.header;
        std::optional<Jbig2RegionInformation> information = ReadRegionInformation(segment.data);
        if (!information)
            return false;
        const std::span<const std::uint8_t> data =
            segment.data.subspan(kJbig2RegionInformationBytes);
        if (segment.endsWithRowCount) {
            // The row count at the end is the height.
            ByteCursor end(segment.data.last(4));
            information->height = BigEndian(end.Take(4));
        }
        const bool intermediate = segment.type == Type::IntermediateTextRegion ||
                                  segment.type == Type::IntermediateHalftoneRegion ||
                                  segment.type == Type::IntermediateGenericRegion ||
                                  segment.type == Type::IntermediateRefinementRegion;
        const bool generic = segment.type == Type::IntermediateGenericRegion ||
                             segment.type == Type::ImmediateGenericRegion ||
                             segment.type == Type::ImmediateLosslessGenericRegion;
        const bool refinement = segment.type == Type::IntermediateRefinementRegion ||
                                segment.type == Type::ImmediateRefinementRegion ||
                                segment.type == Type::ImmediateLosslessRefinementRegion;
        // The rows of these that lie below a page of known height cannot show, nor change what
        // lies above them.
        std::uint32_t rows = information->height;
        if (!intermediate && (generic || refinement) && m_information.height != kUnknownHeight) {
            const std::uint64_t shown =
                information->y < m_information.height ? m_information.height - information->y : 0;
            rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, shown));
        }
        // Nor can a region that lies beyond the page.
        if (!intermediate && m_information.height != kUnknownHeight &&
            (information->x >= m_information.width || information->y >= m_information.height))
            return true;
        std::optional<Jbig2Bitmap> region = Jbig2Bitmap::Make(information->width, rows);
        if (!region)
            return false;
        bool decoded = false;
        switch (segment.type) {
            case Type::IntermediateTextRegion:
            case Type::ImmediateTextRegion:
            case Type::ImmediateLosslessTextRegion:
                decoded = DecodeTextRegion(input, *information, data, *region);
                break;
            case Type::IntermediateHalftoneRegion:
            case Type::ImmediateHalftoneRegion:
            case Type::ImmediateLosslessHalftoneRegion:
                decoded = DecodeHalftone(input, data, *region);
                break;
            case Type::IntermediateGenericRegion:
            case Type::ImmediateGenericRegion:
            case Type::ImmediateLosslessGenericRegion:
                decoded = DecodeGeneric(data, segment.endsWithRowCount, *region);
                break;
            default:
                decoded = DecodeRefinement(input, data, *information, *region);
                break;
        }
        if (!decoded)
            return false;
        if (intermediate) {
            std::unique_ptr<Jbig2Region> kept = MakeUnique<Jbig2Region>();
            if (!kept)
                return false;
            kept->bitmap = std::move(*region);
            result = std::move(kept);
            return true;
        }
        return Draw(*region, *information);
    }

    bool Draw(const Jbig2Bitmap& region, const Jbig2RegionInformation& information) {
        const Jbig2Combination how = m_information.combinationOverridden
                                         ? ToCombination(information.combination)
                                         : m_information.defaultCombination;
        if (m_information.height == kUnknownHeight && !region.IsEmpty())
            m_regionsEnd = std::max(m_regionsEnd, std::uint64_t{information.y} + region.Height());
        return m_page->Combine(region, information.x, information.y, how);
    }

    bool DecodeGeneric(std::span<const std::uint8_t> data, bool endsWithRowCount,
                       Jbig2Bitmap& region) {
        constexpr std::uint8_t kMmr = 0x01;
        constexpr std::uint8_t kTypicalPrediction = 0x08;
        constexpr std::uint8_t kExtended = 0x10;
        ByteCursor in(data);
        const std::uint8_t flags = in.U8();
        GenericRegionParams params;
        params.templateId = flags >> 1 & 3;
        params.typicalPrediction = flags & kTypicalPrediction;
        params.extendedTemplate = params.templateId == 0 && (flags & kExtended);
        if (!(flags & kMmr)) {
            const int count = params.extendedTemplate ? 12 : params.templateId == 0 ? 4 : 1;
            for (int i = 0; i < count; ++i) {
                params.adaptive[i].x = static_cast<std::int8_t>(in.U8());
                params.adaptive[i].y = static_cast<std::int8_t>(in.U8());
            }
        }
        if (!in.Ok())
            return false;
        std::span<const std::uint8_t> coded = data.subspan(in.Position());
        if (endsWithRowCount)
            coded = coded.first(coded.size() - 4);
        if (flags & kMmr)
            return DecodeMmrRegion(coded, region).has_value();
        Buffer<MqContext> contexts = MakeGenericContexts(params);
        MqDecoder decoder(coded);
        return contexts && DecodeGenericRegion(params, decoder, contexts.data(), region);
    }

    bool DecodeRefinement(const Jbig2SegmentInput& input, std::span<const std::uint8_t> data,
                          const Jbig2RegionInformation& information, Jbig2Bitmap& region) {
        constexpr std::uint8_t kTypicalPrediction = 0x02;
        ByteCursor in(data);
        const std::uint8_t flags = in.U8();
        RefinementParams params;
        params.templateId = flags & 1;
        params.typicalPrediction = flags & kTypicalPrediction;
        if (params.templateId == 0) {
            for (Jbig2Offset& at : params.adaptive) {
                at.x = static_cast<std::int8_t>(in.U8());
                at.y = static_cast<std::int8_t>(in.U8());
            }
        }
        if (!in.Ok())
            return false;
        // The region refines an intermediate region that it refers to, or else what the page has
        // under it.
        std::optional<Jbig2Bitmap> pageArea;
        for (Jbig2Result* referred : input.referred) {
            if (referred && referred->GetKind() == Jbig2Result::Kind::Region) {
                params.reference = &static_cast<Jbig2Region*>(referred)->bitmap;
                break;
            }
        }
        // The page itself serves, seen through the region's rectangle, so that a large page is not
        // copied. A region beyond the page's rows refines nothing but white.
        const bool onPage = information.x < m_page->Width() && information.y < m_page->Height();
        if (!params.reference && onPage) {
            params.reference = &*m_page;
            params.dx = -static_cast<std::int32_t>(information.x);
            params.dy = -static_cast<std::int32_t>(information.y);
            params.referenceArea =
                Jbig2Rect{information.x, information.y, region.Width(), region.Height()};
        } else if (!params.reference) {
            pageArea = Jbig2Bitmap::Make(0, 0);
            params.reference = &*pageArea;
        }
        Buffer<MqContext> contexts = MakeRefinementContexts(params);
        MqDecoder decoder(data.subspan(in.Position()));
        return contexts && DecodeRefinementRegion(params, decoder, contexts.data(), region);
    }

    bool DecodeHalftone(const Jbig2SegmentInput& input, std::span<const std::uint8_t> data,
                        Jbig2Bitmap& region) {
        for (Jbig2Result* referred : input.referred) {
            if (referred && referred->GetKind() == Jbig2Result::Kind::Patterns)
                return DecodeHalftoneRegion(data, *static_cast<Jbig2Patterns*>(referred), region);
        }
        return false;
    }

    DibPtr Finish() {
        if (!m_page)
            return nullptr;
        if (m_information.height == kUnknownHeight) {
            const std::uint64_t height = std::max(m_stripesEnd, m_regionsEnd);
            if (height == 0 || height > m_page->Height())
                return nullptr;
            m_page->ShrinkHeight(static_cast<std::uint32_t>(height));
        }
        constexpr Colour kPalette[] = {kWhite, kBlack};
        DibPtr dib = MakeUnique<CCA_Dib>();
        const auto width = static_cast<int>(m_page->Width());
        const auto height = static_cast<int>(m_page->Height());
        std::uint8_t* rows = m_page->ReleaseRows();
        if (!dib || !rows) {
            CA_FreeMemory(rows);
            return nullptr;
        }
        // The bitmap takes the page's rows over, as they have its layout.
        static_cast<void>(dib->Create(width, height, CA_DibFormat_Palette1, rows));
        dib->SetBuffer(rows);
        if (!HoldPalette(*dib, kPalette))
            return nullptr;
        return dib;
    }

    std::uint32_t m_index;
    std::uint32_t m_pagesSeen = 0;
    std::optional<std::uint32_t> m_pageNumber;
    PageInformation m_information;
    std::optional<Jbig2Bitmap> m_page;
    // For a page of unknown height: where its stripes and its regions end.
    std::uint64_t m_stripesEnd = 0;
    std::uint64_t m_regionsEnd = 0;
    ResultStore m_results;
};

}  // namespace

DibPtr DecodeJbig2Page(std::span<const std::uint8_t> file, std::uint32_t index) {
    return PageDecoder(index).Decode(file);
}

}  // namespace tessel
