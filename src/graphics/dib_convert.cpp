/*
 * Makes a copy of a bitmap, or of a clipped part of it, in another pixel format. CloneConvert
 * hands an equal format to Clone, refuses what CanConvert rules out, then allocates rows that are
 * not cleared, so ConvertRows has to write every pixel. ConvertRows turns the source format into a
 * pixel type and picks the path: StoreOverWhite for a source with alpha on the baseline loop set,
 * ConvertedFrom otherwise. For an eight-bit target the palette is set first, and the bytes written
 * are indexes into it.
 */
#include <optional>
#include <type_traits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <tessel/dib.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"

using namespace tessel;

namespace {

// Masks are refused as sources; a target of eight bits or fewer passes only as Palette8.
bool CanConvert(const CCA_Dib& source, CA_DibFormat format) {
    return !source.IsMask() && (format == CA_DibFormat_Palette8 || BitsPerPixel(format) > 8);
}

// The function from i to the value that the target stores for source pixel (left + i, y).
template <class Target, class Source>
auto ConvertedFrom(const CCA_Dib& source, int left, int y) {
    // ConvertRows skips equal types, so this serves a one-bit source: its 0 and 1 become 0 and
    // 255, the entries that HoldConvertedPalette fills.
    if constexpr (!kHoldsColour<Target> && !kHoldsColour<Source>) {
        const auto bits = ValuesFrom<Source>(source, left, y);
        return [=](std::ptrdiff_t i) { return bits(i) * kChannelMax; };
    } else {
        const auto colours = ColoursFrom<Source>(source, left, y);
        return [=](std::ptrdiff_t i) {
            const Colour colour = kHoldsAlpha<Source> ? OverWhite(colours(i)) : colours(i);
            return kHoldsColour<Target> ? colour : GrayOf(colour);
        };
    }
}

// Stores `count` pixels of four bytes as OverWhite makes them. Every x86-64 processor multiplies
// 16-bit lanes, where the channels are worked on four pixels at a time; the compilers' own vectors
// of OverWhite need 32-bit products, which the oldest of them lack. Wider sets of loops do better
// with those.
void StoreOverWhite(std::uint8_t* out, const std::uint8_t* pixels, std::ptrdiff_t count) {
    std::ptrdiff_t x = 0;
#if defined(__x86_64__)
    constexpr std::ptrdiff_t kBlock = sizeof(__m128i) / sizeof(Colour);
    const __m128i max = _mm_set1_epi16(kChannelMax);
    const auto over = [&](__m128i channels) {
        constexpr int kAlphas = _MM_SHUFFLE(3, 3, 3, 3);
        // Copies each pixel's alpha, the last of its four lanes, over all four, so that one
        // multiplication serves every channel.
        const __m128i alphas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, kAlphas), kAlphas);
        // Channel 0 with alpha 128 gives 32640 + 127 = 32767, a quotient of 128 and a result of
        // 127. The largest sum, for 255 * 255, is 65407, so unsigned 16-bit lanes never overflow.
        const __m128i thinned = _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(max, channels), alphas),
                                              _mm_set1_epi16(kChannelMax / 2));
        // DivideBy255, in each lane.
        const __m128i quotients = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(thinned, _mm_set1_epi16(1)), _mm_srli_epi16(thinned, 8)),
            8);
        return _mm_sub_epi16(max, quotients);
    };
    for (; x + kBlock <= count; x += kBlock) {
        const __m128i block =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + BgraPixel::kChannels * x));
        const __m128i zero = _mm_setzero_si128();
        // The alpha lane went through the same sum and means nothing now (128 became 191), so the
        // OR with kBlack below sets it.
        const __m128i colours = _mm_packus_epi16(over(_mm_unpacklo_epi8(block, zero)),
                                                 over(_mm_unpackhi_epi8(block, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + BgraPixel::kChannels * x),
                         _mm_or_si128(colours, _mm_set1_epi32(static_cast<int>(kBlack))));
    }
#endif
    // Takes the pixels that fill no block, the last 2 of 10 for example, or all of them on other
    // processors.
    for (; x < count; ++x)
        BgraPixel::Store(out, x, OverWhite(BgraPixel::Load(pixels, x)));
}

template <class Target>
void ConvertRows(CCA_Dib& target, const CCA_Dib& source, const CCA_Rect& box) {
    WithPixelType(source.GetFormat(), [&]<class Source>(Source) {
        if constexpr (std::is_same_v<Source, BgraPixel> && kHoldsColour<Target>) {
            if (ChosenLoopSet() != LoopSet::kBaseline) {
                WriteRows<Target>(target, [&](int y) {
                    return ConvertedFrom<Target, Source>(source, box.left, box.top + y);
                });
                return;
            }
            for (int y = 0; y < box.Height(); ++y) {
                const std::uint8_t* pixels = source.GetScanline(box.left, box.top + y);
                std::uint8_t* row = target.GetScanline(y);
                if constexpr (std::is_same_v<Target, BgrPixel>) {
                    // Three-byte pixels cannot take four-byte output directly, so each run is made
                    // in a buffer of colours first; `first` is the run's offset in the row.
                    StoreInRuns(row, box.Width(),
                                [&](std::span<Colour> colours, std::ptrdiff_t first) {
                                    StoreOverWhite(reinterpret_cast<std::uint8_t*>(colours.data()),
                                                   pixels + BgraPixel::kChannels * first,
                                                   std::ssize(colours));
                                });
                } else {
                    StoreOverWhite(row, pixels, box.Width());
                }
            }
        } else if constexpr (!std::is_same_v<Target, Source>) {
            WriteRows<Target>(target, [&](int y) {
                return ConvertedFrom<Target, Source>(source, box.left, box.top + y);
            });
        }
    });
}

// The gray ramp, with the two colours of a one-bit source at its ends.
bool HoldConvertedPalette(CCA_Dib& target, const CCA_Dib& source) {
    if (!HoldPalette(target))
        return false;
    if (source.GetBPP() == 1) {
        // Pixel value 1 is stored as 255, so its colour belongs in the last entry, not in entry 1.
        target.SetPaletteEntry(0, source.GetPaletteEntry(0));
        target.SetPaletteEntry(kChannelMax, source.GetPaletteEntry(1));
    }
    return true;
}

}  // namespace

CCA_Dib* CCA_Dib::CloneConvert(CA_DibFormat format, const CCA_Rect* area) const {
    // This comes before CanConvert, so masks and one-bit bitmaps can still be copied in their own
    // format.
    if (format == m_format)
        return Clone(area);
    const std::optional<CCA_Rect> box = CCA_DibImpl(*this).GetClipBox(area);
    if (!box || !CanConvert(*this, format))
        return nullptr;
    DibPtr target = MakeDibForOverwrite(box->Width(), box->Height(), format);
    if (!target)
        return nullptr;
    if (format == CA_DibFormat_Palette8) {
        if (!HoldConvertedPalette(*target, *this))
            return nullptr;
        ConvertRows<BytePixel>(*target, *this, *box);
    } else {
        WithColourType(format,
                       [&]<class Target>(Target) { ConvertRows<Target>(*target, *this, *box); });
    }
    // The caller owns the result; on the earlier returns DibPtr frees the target.
    return target.release();
}
