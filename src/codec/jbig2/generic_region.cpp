#include "codec/jbig2/generic_region.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec/jbig2/mmr.h"

namespace tessel {
namespace {

// The context of a row that repeats the one above, for each template (SLTP).
constexpr std::uint32_t kRepeatContexts[] = {0x9B25, 0x0795, 0x00E5, 0x0195};
constexpr int kContextBits[] = {16, 13, 10, 10};

// Where each adaptive pixel goes in the context of its template; the extended template puts its
// twelve at the places of template 0's neighbours above the row.
constexpr int kAdaptiveBits[4][12] = {{4, 10, 11, 15, 5, 6, 7, 8, 9, 12, 13, 14}, {3}, {2}, {4}};

// The bits of the windows that the neighbours of a byte's pixels come from, in any template with
// its adaptive pixels at their usual places; the row's own bits of the byte are decoded as it goes.
constexpr std::uint32_t kTwoAboveReach = 0x3FFC0;
constexpr std::uint32_t kAboveReach = 0x7FFE0;
constexpr std::uint32_t kRowReach = 0xF0000;

// Three rows around the byte that is decoded: bits 23 to 16 are the byte before, 15 to 8 the byte
// itself and 7 to 0 the byte after.
struct Windows {
    std::uint32_t twoAbove = 0;
    std::uint32_t above = 0;
    std::uint32_t row = 0;
};

// The neighbours of the pixel at bit `bit` of the windows that each template has at fixed places,
// with the adaptive pixels at their nominal places.
template <int Template>
std::uint32_t NominalContext(const Windows& w, int bit) {
    if constexpr (Template == 0)
        return (w.twoAbove >> (bit - 2) & 0x1F) << 11 | (w.above >> (bit - 3) & 0x7F) << 4 |
               (w.row >> (bit + 1) & 0x0F);
    else if constexpr (Template == 1)
        return (w.twoAbove >> (bit - 2) & 0x0F) << 9 | (w.above >> (bit - 3) & 0x3F) << 3 |
               (w.row >> (bit + 1) & 0x07);
    else if constexpr (Template == 2)
        return (w.twoAbove >> (bit - 1) & 0x07) << 7 | (w.above >> (bit - 2) & 0x1F) << 2 |
               (w.row >> (bit + 1) & 0x03);
    else
        return (w.above >> (bit - 2) & 0x3F) << 4 | (w.row >> (bit + 1) & 0x0F);
}

bool IsNominal(const GenericRegionParams& params) {
    if (params.extendedTemplate)
        return false;
    const auto nominal = GenericRegionParams::NominalAdaptive(params.templateId);
    const int count = params.templateId == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
        if (params.adaptive[i].x != nominal[i].x || params.adaptive[i].y != nominal[i].y)
            return false;
    }
    return true;
}

class RegionDecoder {
public:
    RegionDecoder(const GenericRegionParams& params, MqDecoder& decoder, MqContext* contexts,
                  Jbig2Bitmap& region)
        : m_params(params),
          m_decoder(decoder),
          m_contexts(contexts),
          m_region(region),
          m_rowBytes((region.Width() + std::size_t{7}) / 8) {}

    bool Decode() {
        if (m_region.IsEmpty())
            return true;
        m_blank = Buffer<std::uint8_t>::Zeroed(m_rowBytes + 1);
        if (!m_blank)
            return false;
        PlaceAdaptivePixels();
        switch (m_params.extendedTemplate ? 4 : IsNominal(m_params) ? m_params.templateId : 5) {
            case 0:
                return DecodeRows<0, true>();
            case 1:
                return DecodeRows<1, true>();
            case 2:
                return DecodeRows<2, true>();
            case 3:
                return DecodeRows<3, true>();
            default:
                switch (m_params.templateId) {
                    case 0:
                        return DecodeRows<0, false>();
                    case 1:
                        return DecodeRows<1, false>();
                    case 2:
                        return DecodeRows<2, false>();
                    default:
                        return DecodeRows<3, false>();
                }
        }
    }

private:
    // A stored row, or one of zeros for a row that is not stored or lies above the region.
    const std::uint8_t* RowOrBlank(std::int64_t y) const {
        const std::uint8_t* row =
            y >= 0 ? m_region.StoredRow(static_cast<std::uint32_t>(y)) : nullptr;
        return row ? row : m_blank.data();
    }

    template <int Template, bool Nominal>
    bool DecodeRows() {
        const std::uint32_t repeat = kRepeatContexts[m_params.templateId];
        bool repeating = false;
        // Whether the row above has no black pixel, which makes a repeat of it free.
        bool aboveIsBlank = true;
        for (std::uint32_t y = 0; y < m_region.Height(); ++y) {
            if (m_params.typicalPrediction) {
                // Blank rows that repeat a blank row are the bulk of an empty page, and a run of
                // them may cost a single step.
                if (repeating && aboveIsBlank) {
                    const std::uint32_t run =
                        m_decoder.DecodeZeroRun(m_contexts[repeat], m_region.Height() - y);
                    y += run;
                    if (y == m_region.Height())
                        return true;
                }
                repeating ^= m_decoder.Decode(m_contexts[repeat]) != 0;
                if (repeating) {
                    if (!aboveIsBlank) {
                        std::uint8_t* row = m_region.Row(y);
                        if (!row)
                            return false;
                        std::memcpy(row, m_region.StoredRow(y - 1), m_rowBytes);
                    }
                    continue;
                }
            }
            // A row that is skipped whole is blank, and need not be stored.
            if (m_params.skip && !m_params.skip->StoredRow(y) && m_params.skip->Fill()) {
                aboveIsBlank = true;
                continue;
            }
            std::uint8_t* row = m_region.Row(y);
            if (!row)
                return false;
            aboveIsBlank = !DecodeRow<Template, Nominal>(y, row);
        }
        return true;
    }

    // Whether the row has a black pixel.
    template <int Template, bool Nominal>
    bool DecodeRow(std::uint32_t y, std::uint8_t* row) {
        const std::uint8_t* twoAbove = RowOrBlank(std::int64_t{y} - 2);
        const std::uint8_t* above = RowOrBlank(std::int64_t{y} - 1);
        const std::uint8_t* skip = m_params.skip ? m_params.skip->StoredRow(y) : nullptr;
        if constexpr (!Nominal)
            FindFarRows(y, row);
        Windows w = {twoAbove[0], above[0], 0};
        std::uint8_t black = 0;
        const std::uint32_t width = m_region.Width();
        for (std::size_t i = 0; i < m_rowBytes; ++i) {
            const std::uint32_t next = i + 1 < m_rowBytes;
            w.twoAbove = (w.twoAbove << 8 | (next ? twoAbove[i + 1] : 0)) & 0xFFFFFF;
            w.above = (w.above << 8 | (next ? above[i + 1] : 0)) & 0xFFFFFF;
            w.row = (w.row << 8) & 0xFFFFFF;
            const int pixels = static_cast<int>(std::min<std::size_t>(width - 8 * i, 8));
            // Eight white pixels among white neighbours are common, and often cost one step.
            if constexpr (Nominal) {
                if ((w.twoAbove & kTwoAboveReach) == 0 && (w.above & kAboveReach) == 0 &&
                    (w.row & kRowReach) == 0 && (!skip || !skip[i]) &&
                    m_decoder.TryDecodeZeros(m_contexts[0], pixels)) {
                    row[i] = 0;
                    continue;
                }
            }
            for (int bit = 15; bit > 15 - pixels; --bit) {
                const std::uint32_t x = static_cast<std::uint32_t>(8 * i) + (15 - bit);
                if (skip && (skip[i] >> (bit - 8) & 1))
                    continue;
                std::uint32_t context;
                if constexpr (Nominal)
                    context = NominalContext<Template>(w, bit);
                else
                    context = AdaptiveContext<Template>(w, bit, x);
                if (m_decoder.Decode(m_contexts[context]))
                    w.row |= 1U << bit;
            }
            row[i] = static_cast<std::uint8_t>(w.row >> 8);
            black |= row[i];
        }
        return black != 0;
    }

    // The fixed neighbours from the windows, and the adaptive ones from where they lie.
    template <int Template>
    std::uint32_t AdaptiveContext(const Windows& w, int bit, std::uint32_t x) const {
        std::uint32_t context = NominalContext<Template>(w, bit) & m_fixedBits;
        for (int i = 0; i < m_nearCount; ++i) {
            const NearPixel& near = m_near[i];
            const std::uint32_t window = near.rowsUp == 2   ? w.twoAbove
                                         : near.rowsUp == 1 ? w.above
                                                            : w.row;
            context |= (window >> (bit - near.dx) & 1) << near.place;
        }
        for (int i = 0; i < m_farCount; ++i) {
            const FarPixel& far = m_far[i];
            const std::uint32_t at = x + static_cast<std::uint32_t>(far.dx);
            if (at < m_region.Width())
                context |= static_cast<std::uint32_t>(far.row[at >> 3] >> (~at & 7) & 1)
                           << far.place;
        }
        return context;
    }

    // Sorts the adaptive pixels into those that the windows around a byte hold, and the others.
    // A pixel that is not decoded yet, which T.88 does not allow, reads as 0.
    void PlaceAdaptivePixels() {
        const int templateId = m_params.extendedTemplate ? 0 : m_params.templateId;
        const int count = m_params.extendedTemplate ? 12 : templateId == 0 ? 4 : 1;
        m_fixedBits = ~0U;
        for (int i = 0; i < count; ++i) {
            const Jbig2Offset at = m_params.adaptive[i];
            const int place = kAdaptiveBits[templateId][i];
            m_fixedBits &= ~(1U << place);
            // The windows reach eight pixels either way from every pixel of the byte.
            if (at.y >= -2 && at.y <= 0 && at.x >= -8 && at.x <= 8)
                m_near[m_nearCount++] = {-at.y, at.x, place};
            else
                m_far[m_farCount++] = {nullptr, at.x, at.y, place};
        }
    }

    // The rows that the far adaptive pixels of row `y` lie in.
    void FindFarRows(std::uint32_t y, const std::uint8_t* row) {
        for (int i = 0; i < m_farCount; ++i) {
            FarPixel& far = m_far[i];
            if (far.dy == 0)
                far.row = far.dx < 0 ? row : m_blank.data();
            else
                far.row = far.dy < 0 ? RowOrBlank(std::int64_t{y} + far.dy) : m_blank.data();
        }
    }

    // An adaptive pixel within the windows: its bit there lies `dx` below the decoded pixel's.
    struct NearPixel {
        std::int32_t rowsUp;
        std::int32_t dx;
        int place;
    };
    // Any other adaptive pixel, read from its row, which is found again for every row.
    struct FarPixel {
        const std::uint8_t* row;
        std::int32_t dx;
        std::int32_t dy;
        int place;
    };

    const GenericRegionParams& m_params;
    MqDecoder& m_decoder;
    MqContext* m_contexts;
    Jbig2Bitmap& m_region;
    std::size_t m_rowBytes;
    Buffer<std::uint8_t> m_blank;
    // The context's bits that the template's fixed neighbours give.
    std::uint32_t m_fixedBits = ~0U;
    std::array<NearPixel, 12> m_near = {};
    std::array<FarPixel, 12> m_far = {};
    int m_nearCount = 0;
    int m_farCount = 0;
};

}  // namespace

std::array<Jbig2Offset, 12> GenericRegionParams::NominalAdaptive(int templateId) {
    if (templateId == 0)
        return {{{3, -1}, {-3, -1}, {2, -2}, {-2, -2}}};
    if (templateId == 1)
        return {{{3, -1}}};
    return {{{2, -1}}};
}

std::size_t GenericContextCount(const GenericRegionParams& params) {
    return std::size_t{1} << kContextBits[params.extendedTemplate ? 0 : params.templateId & 3];
}

Buffer<MqContext> MakeGenericContexts(const GenericRegionParams& params) {
    return Buffer<MqContext>::Zeroed(GenericContextCount(params));
}

bool DecodeGenericRegion(const GenericRegionParams& params, MqDecoder& decoder, MqContext* contexts,
                         Jbig2Bitmap& region) {
    GenericRegionParams checked = params;
    checked.templateId &= 3;
    return RegionDecoder(checked, decoder, contexts, region).Decode();
}

std::optional<std::size_t> DecodeMmrRegion(std::span<const std::uint8_t> data,
                                           Jbig2Bitmap& region) {
    if (region.IsEmpty())
        return 0;
    // Every row takes at least one bit, so the data cannot reach further down than this.
    const std::uint64_t reach =
        std::min<std::uint64_t>(region.Height(), 8 * std::uint64_t{data.size()} + 1);
    const auto rows = static_cast<std::uint32_t>(reach);
    if (!region.StoreRows(rows))
        return std::nullopt;
    const MmrRows target = {region.Row(0), region.Pitch(), region.Width(), rows};
    return DecodeMmr(data, target);
}

}  // namespace tessel
