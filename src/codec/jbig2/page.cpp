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
//
// Numbers may come in any order, so the entries lie in sorted runs, the run of level i holding 2^i
// of them or none: adding one merges the full runs below the first empty level into it, and finding
// one searches each run. Both cost a logarithm or its square. A run above holds entries added
// before those of the runs below, and within a run the earlier of two equal numbers comes first, so
// the first match from the top is the earliest segment of that number.
class ResultStore {
public:
    ResultStore() = default;
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    ~ResultStore() {
        for (const Buffer<Entry>& run : m_runs) {
            for (const Entry& entry : run)
                delete entry.result;
        }
    }

    // Takes over `result`, which may be null. False when memory runs out.
    [[nodiscard]] bool Add(std::uint32_t number, std::unique_ptr<Jbig2Result> result) {
        std::size_t level = 0;
        while (level < kLevels && m_runs[level])
            ++level;
        if (level == kLevels)
            return false;
        // Nothing changes until both buffers are there.
        const std::size_t size = std::size_t{1} << level;
        Buffer<Entry> merged = Buffer<Entry>::Allocate(size);
        Buffer<Entry> spare = Buffer<Entry>::Allocate(level == 0 ? 0 : size);
        if (!merged || (level > 0 && !spare))
            return false;
        merged[0] = {number, false, result.release()};
        std::size_t count = 1;
        for (std::size_t below = 0; below < level; ++below) {
            const Buffer<Entry>& earlier = m_runs[below];
            std::merge(earlier.begin(), earlier.end(), merged.begin(), merged.begin() + count,
                       spare.begin(), ByNumber);
            count += earlier.size();
            std::swap(merged, spare);
        }
        for (std::size_t below = 0; below < level; ++below)
            m_runs[below] = {};
        m_runs[level] = std::move(merged);
        return true;
    }

    // Whether the segment came before and may still be referred to, and what it left, which may
    // be nothing.
    bool Find(std::uint32_t number, Jbig2Result*& result) const {
        const Entry* entry = Lookup(number);
        if (!entry || entry->released)
            return false;
        result = entry->result;
        return true;
    }

    // Lets go of what the segment left, as no later segment may refer to it.
    void Release(std::uint32_t number) {
        Entry* entry = Lookup(number);
        if (!entry)
            return;
        delete entry->result;
        entry->result = nullptr;
        entry->released = true;
    }

private:
    struct Entry {
        std::uint32_t number;
        bool released;
        Jbig2Result* result;
    };

    static constexpr std::size_t kLevels = 8 * sizeof(std::size_t) - 8;

    static bool ByNumber(const Entry& a, const Entry& b) { return a.number < b.number; }

    Entry* Lookup(std::uint32_t number) const {
        for (std::size_t level = kLevels; level-- > 0;) {
            const Buffer<Entry>& run = m_runs[level];
            Entry* entry = std::lower_bound(run.begin(), run.end(), number,
                                            [](const Entry& candidate, std::uint32_t wanted) {
                                                return candidate.number < wanted;
                                            });
            if (entry != run.end() && entry->number == number)
                return entry;
        }
        return nullptr;
    }

    Buffer<Entry> m_runs[kLevels];
};

struct PageInformation {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int defaultPixel = 0;
    Jbig2Combination defaultCombination = Jbig2Combination::Or;
    bool combinationOverridden = false;
    // The most rows of a stripe.
    std::uint32_t stripeRows = 0;
};

// The most rows that a stripe of a page may have, from its information segment (T.88, 7.4.8.6).
// A region lies within its stripe, so on a page of unknown height, which grows stripe by stripe,
// no region reaches further than this below the end of the stripe before. Such a page must be
// striped; one that does not say so is read as if its stripes were as tall as the field allows.
std::uint32_t StripeRows(std::span<const std::uint8_t> pageInformation) {
    constexpr std::uint32_t kStriped = 0x8000;
    ByteCursor in(pageInformation);
    in.Skip(17);
    const std::uint32_t striping = BigEndian(in.Take(2));
    return in.Ok() && (striping & kStriped) ? striping & ~kStriped : kStriped - 1;
}

// The rows of a region at row `y`, `height` rows high, that can show above `end`.
std::uint32_t RowsAbove(std::uint64_t end, std::uint32_t y, std::uint32_t height) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(height, y < end ? end - y : 0));
}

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
        const std::optional<std::uint64_t> area = PageArea(*reader);
        if (!area)
            return nullptr;
        m_budget = Jbig2PixelBudget(*area);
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
    // The pixels of the page that the file describes, to set the budget by before any segment is
    // decoded, as those that belong to no page may come first. A page of unknown height is as high
    // as its stripes and its regions reach. 0 when there is no such page, and nothing when the
    // segments break off before the page is complete, as the page then fails whatever its regions.
    std::optional<std::uint64_t> PageArea(Jbig2SegmentReader reader) const {
        std::uint32_t pagesSeen = 0;
        std::optional<std::uint32_t> page;
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        bool unknownHeight = false;
        std::uint32_t stripeRows = 0;
        std::uint64_t stripesEnd = 0;
        while (std::optional<Jbig2SegmentHeader> segment = reader.Next()) {
            if (segment->type == Type::EndOfFile)
                break;
            if (!page && segment->type == Type::PageInformation && segment->page != 0) {
                if (pagesSeen++ == m_index) {
                    ByteCursor in(segment->data);
                    width = BigEndian(in.Take(4));
                    height = BigEndian(in.Take(4));
                    if (!in.Ok())
                        return 0;
                    page = segment->page;
                    unknownHeight = height == kUnknownHeight;
                    if (unknownHeight)
                        height = 0;
                    stripeRows = StripeRows(segment->data);
                }
                continue;
            }
            if (!page || segment->page != *page)
                continue;
            if (segment->type == Type::EndOfPage)
                break;
            if (!unknownHeight)
                continue;
            if (segment->type == Type::EndOfStripe) {
                ByteCursor in(segment->data);
                stripesEnd = std::max(stripesEnd, std::uint64_t{BigEndian(in.Take(4))} + 1);
                height = std::max(height, stripesEnd);
            } else if (std::optional<Jbig2RegionInformation> region =
                           ReadRegionInformation(segment->data)) {
                if (segment->endsWithRowCount) {
                    ByteCursor end(segment->data.last(4));
                    region->height = BigEndian(end.Take(4));
                }
                const std::uint32_t rows =
                    RowsAbove(stripesEnd + stripeRows, region->y, region->height);
                if (IsImmediateRegion(segment->type) && region->width > 0 && rows > 0)
                    height = std::max(height, std::uint64_t{region->y} + rows);
            }
        }
        // So does a page larger than a bitmap may be, however tall it has grown.
        if (reader.Failed() ||
            (page && !FitsDibLimit(static_cast<std::int64_t>(width),
                                   static_cast<std::int64_t>(height), CA_DibFormat_Palette1)))
            return std::nullopt;
        return width * height;
    }

    static bool IsImmediateRegion(Type type) {
        switch (type) {
            case Type::ImmediateTextRegion:
            case Type::ImmediateLosslessTextRegion:
            case Type::ImmediateHalftoneRegion:
            case Type::ImmediateLosslessHalftoneRegion:
            case Type::ImmediateGenericRegion:
            case Type::ImmediateLosslessGenericRegion:
            case Type::ImmediateRefinementRegion:
            case Type::ImmediateLosslessRefinementRegion:
                return true;
            default:
                return false;
        }
    }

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
        // An intermediate region is kept only while a later segment may refer to it; one that
        // refers to it all the same fails.
        const bool dropped =
            result && result->GetKind() == Jbig2Result::Kind::Region && !segment.Retains(0);
        if (!m_results.Add(segment.number, std::move(result)))
            return false;
        if (dropped)
            m_results.Release(segment.number);
        for (std::size_t i = 0; i < segment.referredTo.size(); ++i) {
            Jbig2Result* referred = nullptr;
            if (!segment.Retains(i + 1) && m_results.Find(segment.referredTo[i], referred) &&
                referred && referred->GetKind() == Jbig2Result::Kind::Region)
                m_results.Release(segment.referredTo[i]);
        }
        return true;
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
                result = DecodePatternDictionary(segment.data, m_budget);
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
        if (!in.Ok())
            return false;
        m_information.stripeRows = StripeRows(data);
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
        // The rows of these that lie below the page, or below the stripe that a page of unknown
        // height grows by, cannot show, nor change what lies above them.
        const std::uint64_t end = ShownEnd();
        std::uint32_t rows = information->height;
        if (!intermediate && (generic || refinement))
            rows = RowsAbove(end, information->y, rows);
        // Nor can a region that lies beyond the page.
        if (!intermediate && (information->y >= end || (m_information.height != kUnknownHeight &&
                                                        information->x >= m_information.width)))
            return true;
        if (!m_budget.Spend(std::uint64_t{information->width} * rows))
            return false;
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
        if (m_information.height != kUnknownHeight)
            return m_page->Combine(region, information.x, information.y, how);
        const std::uint32_t rows = RowsAbove(ShownEnd(), information.y, region.Height());
        if (region.Width() == 0 || rows == 0)
            return true;
        m_regionsEnd = std::max(m_regionsEnd, std::uint64_t{information.y} + rows);
        return m_page->Combine(region, {0, 0, region.Width(), rows}, information.x, information.y,
                               how);
    }

    // The row below the last that a region can show on: the page's height, or for a page of
    // unknown height the end of the stripe that it grows by.
    std::uint64_t ShownEnd() const {
        return m_information.height != kUnknownHeight ? m_information.height
                                                      : m_stripesEnd + m_information.stripeRows;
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
                return DecodeHalftoneRegion(data, *static_cast<Jbig2Patterns*>(referred), m_budget,
                                            region);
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
    Jbig2PixelBudget m_budget{0};
    ResultStore m_results;
};

}  // namespace

DibPtr DecodeJbig2Page(std::span<const std::uint8_t> file, std::uint32_t index) {
    return PageDecoder(index).Decode(file);
}

}  // namespace tessel
