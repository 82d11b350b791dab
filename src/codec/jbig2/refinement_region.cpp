#include "codec/jbig2/refinement_region.h"

#include <algorithm>
#include <cstring>

namespace tessel {
namespace {

// The context in which a row tells whether the reference predicts it (SLTP), in the order of
// the neighbours below: in either template, the one where only the reference's pixel under the
// pixel that is decoded is set (T.88, 6.3.5.6).
constexpr std::uint32_t kRepeatContexts[] = {0x0010, 0x0008};
constexpr int kContextBits[] = {13, 10};
// Where the two adaptive pixels of template 0 go, in the region and in the reference.
constexpr int kAdaptiveBits[] = {12, 8};

// Rows of the region and of the reference around the byte that is decoded, laid out as in a
// generic region: bits 15 to 8 are the byte itself.
struct Windows {
    std::uint32_t above = 0;
    std::uint32_t row = 0;
    std::uint32_t referenceAbove = 0;
    std::uint32_t reference = 0;
    std::uint32_t referenceBelow = 0;
};

template <int Template>
std::uint32_t NominalContext(const Windows& w, int bit) {
    if constexpr (Template == 0)
        return (w.above >> (bit - 1) & 7) << 10 | (w.row >> (bit + 1) & 1) << 9 |
               (w.referenceAbove >> (bit - 1) & 7) << 6 | (w.reference >> (bit - 1) & 7) << 3 |
               (w.referenceBelow >> (bit - 1) & 7);
    else
        return (w.above >> (bit - 1) & 7) << 7 | (w.row >> (bit + 1) & 1) << 6 |
               (w.referenceAbove >> bit & 1) << 5 | (w.reference >> (bit - 1) & 7) << 2 |
               (w.referenceBelow >> (bit - 1) & 3);
}

class RefinementDecoder {
public:
    RefinementDecoder(const RefinementParams& params, MqDecoder& decoder, MqContext* contexts,
                      Jbig2Bitmap& region)
        : m_params(params),
          m_decoder(decoder),
          m_contexts(contexts),
          m_region(region),
          m_rowBytes((region.Width() + std::size_t{7}) / 8) {}

    bool Decode() {
        if (m_region.IsEmpty())
            return true;
        // Three rows of the reference moved to the region's columns, with a blank byte on each
        // side, and a blank row for the one above the region.
        for (Buffer<std::uint8_t>* row :
             {&m_blank, &m_referenceRows[0], &m_referenceRows[1], &m_referenceRows[2]}) {
            *row = Buffer<std::uint8_t>::Zeroed(m_rowBytes + 2);
            if (!*row)
                return false;
        }
        if (m_params.referenceArea && !MakeAreaMask())
            return false;
        const bool nominal = m_params.templateId != 0 ||
                             (m_params.adaptive[0].x == -1 && m_params.adaptive[0].y == -1 &&
                              m_params.adaptive[1].x == -1 && m_params.adaptive[1].y == -1);
        if (m_params.templateId != 0)
            return DecodeRows<1, true>();
        return nominal ? DecodeRows<0, true>() : DecodeRows<0, false>();
    }

private:
    // Row `y` of the reference moved to the region's columns, with the byte before the region's
    // first and the byte after its last: `out` has m_rowBytes + 2 bytes.
    void MoveReferenceRow(std::int64_t y, std::uint8_t* out) const {
        const Jbig2Bitmap& reference = *m_params.reference;
        const std::int64_t referenceY = y - m_params.dy;
        const Jbig2Rect area =
            m_params.referenceArea.value_or(Jbig2Rect{0, 0, reference.Width(), reference.Height()});
        const bool inside = referenceY >= std::int64_t{area.y} &&
                            referenceY < std::int64_t{area.y} + area.height && referenceY >= 0 &&
                            referenceY < reference.Height();
        const std::uint8_t* row =
            inside ? reference.StoredRow(static_cast<std::uint32_t>(referenceY)) : nullptr;
        if (!row && (!inside || reference.Fill() == 0)) {
            std::memset(out, 0, m_rowBytes + 2);
            return;
        }
        for (std::size_t i = 0; i < m_rowBytes + 2; ++i) {
            const std::int64_t first = static_cast<std::int64_t>(8 * i) - 8 - m_params.dx;
            if (!row) {
                // A row of ones that is not stored covers only the reference's columns.
                out[i] = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    if (first + bit >= 0 && first + bit < reference.Width())
                        out[i] |= static_cast<std::uint8_t>(0x80 >> bit);
                }
                continue;
            }
            const auto rowBytes = static_cast<std::int64_t>(reference.Pitch());
            const std::int64_t byte = first >> 3;
            const int offset = static_cast<int>(first & 7);
            const unsigned int high = byte >= 0 && byte < rowBytes ? row[byte] : 0;
            const unsigned int low = byte + 1 >= 0 && byte + 1 < rowBytes ? row[byte + 1] : 0;
            out[i] = static_cast<std::uint8_t>((high << 8 | low) >> (8 - offset));
        }
        if (m_areaMask) {
            for (std::size_t i = 0; i < m_rowBytes + 2; ++i)
                out[i] &= m_areaMask[i];
        }
    }

    // Which bits of a moved reference row lie in the part of the reference that counts.
    bool MakeAreaMask() {
        m_areaMask = Buffer<std::uint8_t>::Zeroed(m_rowBytes + 2);
        if (!m_areaMask)
            return false;
        const Jbig2Rect& area = *m_params.referenceArea;
        for (std::size_t i = 0; i < m_rowBytes + 2; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                const std::int64_t x = static_cast<std::int64_t>(8 * i) - 8 - m_params.dx + bit;
                if (x >= area.x && x < std::int64_t{area.x} + area.width)
                    m_areaMask[i] |= static_cast<std::uint8_t>(0x80 >> bit);
            }
        }
        return true;
    }

    int ReferencePixel(std::int64_t x, std::int64_t y) const {
        if (const auto& area = m_params.referenceArea) {
            if (x < area->x || y < area->y || x >= std::int64_t{area->x} + area->width ||
                y >= std::int64_t{area->y} + area->height)
                return 0;
        }
        return m_params.reference->Pixel(x, y);
    }

    const std::uint8_t* RegionRowOrBlank(std::int64_t y) const {
        const std::uint8_t* row =
            y >= 0 ? m_region.StoredRow(static_cast<std::uint32_t>(y)) : nullptr;
        return row ? row : m_blank.data();
    }

    template <int Template, bool Nominal>
    bool DecodeRows() {
        const std::uint32_t repeat = kRepeatContexts[Template];
        bool predicted = false;
        MoveReferenceRow(-1, m_referenceRows[0].data());
        MoveReferenceRow(0, m_referenceRows[1].data());
        for (std::uint32_t y = 0; y < m_region.Height(); ++y) {
            MoveReferenceRow(std::int64_t{y} + 1, m_referenceRows[2].data());
            if (m_params.typicalPrediction)
                predicted ^= m_decoder.Decode(m_contexts[repeat]) != 0;
            std::uint8_t* row = m_region.Row(y);
            if (!row)
                return false;
            DecodeRow<Template, Nominal>(y, row, predicted);
            std::swap(m_referenceRows[0], m_referenceRows[1]);
            std::swap(m_referenceRows[1], m_referenceRows[2]);
        }
        return true;
    }

    template <int Template, bool Nominal>
    void DecodeRow(std::uint32_t y, std::uint8_t* row, bool predicted) {
        const std::uint8_t* above = RegionRowOrBlank(std::int64_t{y} - 1);
        const std::uint8_t* referenceAbove = m_referenceRows[0].data() + 1;
        const std::uint8_t* reference = m_referenceRows[1].data() + 1;
        const std::uint8_t* referenceBelow = m_referenceRows[2].data() + 1;
        // The reference rows have a blank byte before and after.
        Windows w = {above[0], 0, referenceAbove[-1] * 0x100U + referenceAbove[0],
                     reference[-1] * 0x100U + reference[0],
                     referenceBelow[-1] * 0x100U + referenceBelow[0]};
        const std::uint32_t width = m_region.Width();
        for (std::size_t i = 0; i < m_rowBytes; ++i) {
            const bool next = i + 1 < m_rowBytes;
            w.above = (w.above << 8 | (next ? above[i + 1] : 0)) & 0xFFFFFF;
            w.row = (w.row << 8) & 0xFFFFFF;
            w.referenceAbove = (w.referenceAbove << 8 | referenceAbove[i + 1]) & 0xFFFFFF;
            w.reference = (w.reference << 8 | reference[i + 1]) & 0xFFFFFF;
            w.referenceBelow = (w.referenceBelow << 8 | referenceBelow[i + 1]) & 0xFFFFFF;
            const int pixels = static_cast<int>(std::min<std::size_t>(width - 8 * i, 8));
            for (int bit = 15; bit > 15 - pixels; --bit) {
                if (predicted) {
                    // Where the reference is the same all around, the pixel is as well.
                    const std::uint32_t around = (w.referenceAbove >> (bit - 1) & 7) |
                                                 (w.reference >> (bit - 1) & 7) << 3 |
                                                 (w.referenceBelow >> (bit - 1) & 7) << 6;
                    if (around == 0)
                        continue;
                    if (around == 0x1FF) {
                        w.row |= 1U << bit;
                        if constexpr (!Nominal)
                            row[i] |= static_cast<std::uint8_t>(1U << (bit - 8));
                        continue;
                    }
                }
                std::uint32_t context = NominalContext<Template>(w, bit);
                if constexpr (!Nominal) {
                    const auto x = static_cast<std::int64_t>(8 * i) + (15 - bit);
                    context &= ~(1U << kAdaptiveBits[0] | 1U << kAdaptiveBits[1]);
                    context |= AdaptivePixel(0, w, bit, x, y) << kAdaptiveBits[0] |
                               AdaptivePixel(1, w, bit, x, y) << kAdaptiveBits[1];
                }
                if (m_decoder.Decode(m_contexts[context])) {
                    w.row |= 1U << bit;
                    if constexpr (!Nominal)
                        row[i] |= static_cast<std::uint8_t>(1U << (bit - 8));
                }
            }
            row[i] = static_cast<std::uint8_t>(w.row >> 8);
        }
    }

    // Adaptive pixel 0 of the region or 1 of the reference, from the windows when they hold it:
    // they reach eight pixels either way from every pixel of the byte, the region's up to the row
    // above and the reference's from the row above to the row below.
    std::uint32_t AdaptivePixel(int which, const Windows& w, int bit, std::int64_t x,
                                std::uint32_t y) const {
        const Jbig2Offset at = m_params.adaptive[which];
        if (at.x >= -8 && at.x <= 8) {
            if (which == 0 && at.y >= -1 && at.y <= 0)
                return ((at.y == 0 ? w.row : w.above) >> (bit - at.x)) & 1;
            if (which == 1 && at.y >= -1 && at.y <= 1) {
                const std::uint32_t window = at.y < 0    ? w.referenceAbove
                                             : at.y == 0 ? w.reference
                                                         : w.referenceBelow;
                return (window >> (bit - at.x)) & 1;
            }
        }
        const std::int64_t row = std::int64_t{y} + at.y;
        return static_cast<std::uint32_t>(
            which == 0 ? m_region.Pixel(x + at.x, row)
                       : ReferencePixel(x - m_params.dx + at.x, row - m_params.dy));
    }

    const RefinementParams& m_params;
    MqDecoder& m_decoder;
    MqContext* m_contexts;
    Jbig2Bitmap& m_region;
    std::size_t m_rowBytes;
    Buffer<std::uint8_t> m_blank;
    Buffer<std::uint8_t> m_referenceRows[3];
    Buffer<std::uint8_t> m_areaMask;
};

}  // namespace

std::size_t RefinementContextCount(const RefinementParams& params) {
    return std::size_t{1} << kContextBits[params.templateId & 1];
}

Buffer<MqContext> MakeRefinementContexts(const RefinementParams& params) {
    return Buffer<MqContext>::Zeroed(RefinementContextCount(params));
}

bool DecodeRefinementRegion(const RefinementParams& params, MqDecoder& decoder, MqContext* contexts,
                            Jbig2Bitmap& region) {
    static const Jbig2Bitmap kNoReference;
    RefinementParams checked = params;
    checked.templateId &= 1;
    if (!checked.reference)
        checked.reference = &kNoReference;
    return RefinementDecoder(checked, decoder, contexts, region).Decode();
}

}  // namespace tessel
