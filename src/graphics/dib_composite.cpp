// Source-over blending. Whatever is drawn is first expressed as a paint: a function that takes the
// number of a row in the box and gives a function from a pixel's number in that row to a colour,
// whose alpha is the pixel's coverage.

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The x86-64 forms of the wider blocks below take and give vectors between functions built for
// different processors, which Clang refuses for those of 32 bytes; its builds keep to the portable
// forms there, and share only the blocks of the baseline loops.
#if defined(__x86_64__) && !defined(__clang__)
#define TESSEL_X86_BLOCKS 1
#else
#define TESSEL_X86_BLOCKS 0
#endif

#include <tessel/dib.h>
#include <tessel/region.h>

#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"
#include "graphics/vectorise.h"

using namespace tessel;

namespace {

// part * 255 / whole, truncated, and 0 for no whole. Vector units divide only floats, whose
// quotient of numbers this small never rounds up to the next integer.
std::uint32_t ShareOf(std::uint32_t part, std::uint32_t whole) {
    const auto dividend = static_cast<float>(static_cast<int>(part * kChannelMax));
    const auto divisor = static_cast<float>(std::max(static_cast<int>(whole), 1));
    return static_cast<int>(dividend / divisor);
}

// Needs no special cases: a coverage of 0 gives `under` exactly, and 255 gives `over`.
template <class Target>
Colour BlendPixel(Colour under, Colour over) {
    const std::uint32_t coverage = AlphaOf(over);
    if constexpr (kHoldsAlpha<Target>) {
        const std::uint32_t alpha = UniteAlphas(AlphaOf(under), coverage);
        return WithAlpha(Mix(under, over, ShareOf(coverage, alpha)), alpha);
    } else {
        return Mix(under, over, coverage);
    }
}

// On 32-bit pixels the blending is worked on blocks of pixels as wide as the processor's vectors,
// by the formulas above. Each function of these is built for the same processor as the loop that
// calls it, and pulled into it, so the warning that vectors are passed differently on processors
// with wider ones does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__)
// DivideBy255 on each 16-bit half of values already raised by 1: for x up to 65025, x / 255 is
// also ((x + 1) * 257) >> 16. Every processor of the kind has the 16-byte form, and these blocks
// of 16 bytes pass between functions alike with every compiler.
inline __m128i DivideRaisedHalvesBy255(__m128i raised) {
    return _mm_mulhi_epu16(raised, _mm_set1_epi16(257));
}

inline __m128i DivideHalvesBy255(__m128i values) {
    return DivideRaisedHalvesBy255(_mm_add_epi16(values, _mm_set1_epi16(1)));
}

// Mix on four pixels with SSE2 alone, whose only products are of 16-bit lanes: red and blue are
// worked on in the halves of each word, and so are green and the fourth byte, which is mixed for
// nothing and then made 255. `rests` holds 255 - weight of each pixel in both halves of its word;
// `redsAndBlues` and `greens` hold over * weight + 1 in the same lanes as the channels.
inline __m128i MixInHalves(__m128i under, __m128i rests, __m128i redsAndBlues, __m128i greens) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i mixedRedsAndBlues = DivideRaisedHalvesBy255(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(under, low), rests), redsAndBlues));
    const __m128i mixedGreens = DivideRaisedHalvesBy255(
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(under, 8), rests), greens));
    return _mm_or_si128(_mm_or_si128(mixedRedsAndBlues, _mm_slli_epi16(mixedGreens, 8)),
                        _mm_set1_epi32(static_cast<int>(kBlack)));
}

// The same with each pixel's weight in both halves of its word and the over colours' channels in
// the lanes of MixInHalves: the products of the over colours are made here.
inline __m128i MixWeightedHalves(__m128i under, __m128i weights, __m128i overRedsAndBlues,
                                 __m128i overGreens) {
    const __m128i one = _mm_set1_epi16(1);
    return MixInHalves(under, _mm_sub_epi16(_mm_set1_epi16(kChannelMax), weights),
                       _mm_add_epi16(_mm_mullo_epi16(overRedsAndBlues, weights), one),
                       _mm_add_epi16(_mm_mullo_epi16(overGreens, weights), one));
}

// Mix of four pixels over opaque ones, each by its own alpha.
inline __m128i MixByAlphas(__m128i under, __m128i over) {
    const __m128i greens = _mm_srli_epi16(over, 8);
    constexpr int kAlphas = _MM_SHUFFLE(3, 3, 1, 1);
    const __m128i alphas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(greens, kAlphas), kAlphas);
    return MixWeightedHalves(under, alphas, _mm_and_si128(over, _mm_set1_epi16(0xFF)), greens);
}

// Mix of four pixels with one colour, whose weight is its alpha faded by each pixel's coverage.
inline __m128i MixFaded(__m128i under, const std::uint8_t* coverages, Colour colour) {
    std::int32_t four = 0;
    std::memcpy(&four, coverages, sizeof four);
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
    const __m128i weights = DivideHalvesBy255(_mm_mullo_epi16(
        _mm_unpacklo_epi16(bytes, bytes), _mm_set1_epi16(static_cast<short>(AlphaOf(colour)))));
    return MixWeightedHalves(under, weights, _mm_set1_epi32(static_cast<int>(RedAndBlueOf(colour))),
                             _mm_set1_epi32(static_cast<int>(RedAndBlueOf(colour >> 8))));
}
#endif

#if TESSEL_X86_BLOCKS

[[gnu::target("avx2")]] inline __m256i DivideHalvesBy255(__m256i values) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(values, _mm256_set1_epi16(1)),
                              _mm256_set1_epi16(257));
}

// Mix on processors that multiply bytes by bytes and add the pairs, with each channel's weight in
// its own byte. Channel c goes in as the signed byte c - 128, which leaves the sum
// over * weight + under * (255 - weight) - 128 * 255 within 16 bits.
[[gnu::target("sse4.1")]] inline __m128i MixPairs(__m128i weightPairs, __m128i channelPairs) {
    const __m128i sum = _mm_maddubs_epi16(weightPairs, channelPairs);
    return DivideHalvesBy255(_mm_add_epi16(sum, _mm_set1_epi16(128 * 255)));
}

[[gnu::target("sse4.1")]] inline __m128i MixBytes(__m128i under, __m128i over, __m128i weight) {
    const __m128i flip = _mm_set1_epi8(-128);
    const __m128i rest = _mm_xor_si128(weight, _mm_set1_epi8(-1));
    const __m128i overs = _mm_xor_si128(over, flip);
    const __m128i unders = _mm_xor_si128(under, flip);
    return _mm_packus_epi16(
        MixPairs(_mm_unpacklo_epi8(weight, rest), _mm_unpacklo_epi8(overs, unders)),
        MixPairs(_mm_unpackhi_epi8(weight, rest), _mm_unpackhi_epi8(overs, unders)));
}

[[gnu::target("avx2")]] inline __m256i MixPairs(__m256i weightPairs, __m256i channelPairs) {
    const __m256i sum = _mm256_maddubs_epi16(weightPairs, channelPairs);
    return DivideHalvesBy255(_mm256_add_epi16(sum, _mm256_set1_epi16(128 * 255)));
}

[[gnu::target("avx2")]] inline __m256i MixBytes(__m256i under, __m256i over, __m256i weight) {
    const __m256i flip = _mm256_set1_epi8(-128);
    const __m256i rest = _mm256_xor_si256(weight, _mm256_set1_epi8(-1));
    const __m256i overs = _mm256_xor_si256(over, flip);
    const __m256i unders = _mm256_xor_si256(under, flip);
    return _mm256_packus_epi16(
        MixPairs(_mm256_unpacklo_epi8(weight, rest), _mm256_unpacklo_epi8(overs, unders)),
        MixPairs(_mm256_unpackhi_epi8(weight, rest), _mm256_unpackhi_epi8(overs, unders)));
}

// The low byte of each word, in all four bytes of the word, or in the three below the alpha with
// 0 in the fourth (an index with its top bit set picks no byte).
template <int kFourth = 0>
[[gnu::target("sse4.1")]] inline __m128i SpreadLowBytes(__m128i words) {
    constexpr char k = kFourth;
    return _mm_shuffle_epi8(
        words, _mm_setr_epi8(0, 0, 0, k, 4, 4, 4, 4 + k, 8, 8, 8, 8 + k, 12, 12, 12, 12 + k));
}

template <int kFourth = 0>
[[gnu::target("avx2")]] inline __m256i SpreadLowBytes(__m256i words) {
    constexpr char k = kFourth;
    return _mm256_shuffle_epi8(
        words, _mm256_setr_epi8(0, 0, 0, k, 4, 4, 4, 4 + k, 8, 8, 8, 8 + k, 12, 12, 12, 12 + k,  //
                                0, 0, 0, k, 4, 4, 4, 4 + k, 8, 8, 8, 8 + k, 12, 12, 12, 12 + k));
}

// The products alpha * coverage / 255 of the first 4 or 8 coverages, each in the four bytes of
// its pixel.
[[gnu::target("sse4.1")]] inline __m128i SpreadFadings4(const std::uint8_t* coverages,
                                                        std::uint32_t alpha) {
    std::int32_t four = 0;
    std::memcpy(&four, coverages, sizeof four);
    const __m128i fadings = DivideHalvesBy255(_mm_mullo_epi16(
        _mm_cvtepu8_epi16(_mm_cvtsi32_si128(four)), _mm_set1_epi16(static_cast<short>(alpha))));
    return _mm_shuffle_epi8(fadings, _mm_setr_epi8(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6));
}

[[gnu::target("avx2")]] inline __m256i SpreadFadings8(const std::uint8_t* coverages,
                                                      std::uint32_t alpha) {
    std::int64_t eight = 0;
    std::memcpy(&eight, coverages, sizeof eight);
    const __m128i fadings = DivideHalvesBy255(_mm_mullo_epi16(
        _mm_cvtepu8_epi16(_mm_cvtsi64_si128(eight)), _mm_set1_epi16(static_cast<short>(alpha))));
    return _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(fadings),
        _mm256_setr_epi8(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6,  //
                         8, 8, 8, 8, 10, 10, 10, 10, 12, 12, 12, 12, 14, 14, 14, 14));
}
#endif

#if TESSEL_X86_BLOCKS
template <std::size_t kBytes>
struct NativeVector;

template <>
struct NativeVector<16> {
    using Type = __m128i;
};

template <>
struct NativeVector<32> {
    using Type = __m256i;
};
#endif

// A colour drawn through a row of coverages, from the one for the block on.
struct Fading {
    Colour colour;
    const std::uint8_t* coverages;
};

template <LoopSet kSet>
struct Blocks {
    static constexpr std::size_t kBytes = VectorBytes(kSet);
    using Words = typename VectorTypes<kBytes>::Words;
    using Halves = typename VectorTypes<kBytes>::Shorts;
    using Ints = typename VectorTypes<kBytes>::Ints;
    using Floats = typename VectorTypes<kBytes>::Floats;

#if TESSEL_X86_BLOCKS
    using Native = typename NativeVector<kBytes>::Type;

    // MixBytes, with the weight of each channel in its byte, on opaque pixels.
    static Words MixSpread(Words under, Words over, Words weight) {
        return reinterpret_cast<Words>(MixBytes(reinterpret_cast<Native>(under),
                                                reinterpret_cast<Native>(over),
                                                reinterpret_cast<Native>(weight))) |
               kBlack;
    }
#endif

    static constexpr std::ptrdiff_t kPixels = kBytes / sizeof(Colour);
    static constexpr Words kRedAndBlue = Words{} + RedAndBlueOf(~Colour{0});

    static Words Load(const std::uint8_t* pixels) {
        Words words;
        std::memcpy(&words, pixels, sizeof words);
        return words;
    }

    static void Store(std::uint8_t* pixels, Words words) {
        std::memcpy(pixels, &words, sizeof words);
    }

    // Each 16-bit half is a channel value, or the product of two, in its own lane.
    static Halves AsHalves(Words words) {
        return reinterpret_cast<Halves>(words);
    }
    static Words AsWords(Halves halves) {
        return reinterpret_cast<Words>(halves);
    }

    // DivideBy255 in each half.
    static Halves DivideBy255(Halves values) {
#if TESSEL_X86_BLOCKS
        if constexpr (kBytes == 32) {
            return reinterpret_cast<Halves>(DivideHalvesBy255(reinterpret_cast<__m256i>(values)));
        } else {
            return reinterpret_cast<Halves>(DivideHalvesBy255(reinterpret_cast<__m128i>(values)));
        }
#endif
        return (values + 1 + (values >> 8)) >> 8;
    }

    // MultiplyChannels on the low halves, whose high ones are 0 and stay so.
    static Words MultiplyChannels(Words a, Words b) {
        return AsWords(DivideBy255(AsHalves(a) * AsHalves(b)));
    }

    // Mix on each pixel, with its weight in the low byte of its word.
    static Words Mix(Words under, Words over, Words weights) {
#if TESSEL_X86_BLOCKS
        if constexpr (kSet != LoopSet::kBaseline) {
            const auto native = reinterpret_cast<Native>(weights);
            return MixSpread(under, over, reinterpret_cast<Words>(SpreadLowBytes(native)));
        }
#endif
        const Halves weight = AsHalves(weights | weights << 16);
        const Halves rest = static_cast<std::uint16_t>(kChannelMax) - weight;
        const auto mixed = [&](Words overChannels, Words underChannels) {
            return AsWords(
                DivideBy255(AsHalves(overChannels) * weight + AsHalves(underChannels) * rest));
        };
        return mixed(over & kRedAndBlue, under & kRedAndBlue) |
               mixed(over >> 8 & kRedAndBlue, under >> 8 & kRedAndBlue) << 8 | kBlack;
    }

    // ShareOf, by the same division of floats.
    static Words ShareOf(Words parts, Words wholes) {
        // Where both alphas are 0, 0 / 0 gives a word whose low byte is 0 on x86-64, and only
        // that byte is a weight to the mixing there.
        constexpr bool kZeroByZeroIsZero = TESSEL_X86_BLOCKS && kSet != LoopSet::kBaseline;
        const Words divisors =
            kZeroByZeroIsZero ? wholes : wholes | (reinterpret_cast<Words>(wholes == 0) & 1);
        // The products of integers this small are exact in floats.
        const Floats quotients = __builtin_convertvector(reinterpret_cast<Ints>(parts), Floats) *
                                 static_cast<float>(kChannelMax) /
                                 __builtin_convertvector(reinterpret_cast<Ints>(divisors), Floats);
        return reinterpret_cast<Words>(__builtin_convertvector(quotients, Ints));
    }

    // BlendPixel on each pixel.
    template <bool kWithAlpha>
    static Words Blend(Words under, Words over) {
#if defined(__x86_64__)
        if constexpr (!kWithAlpha && kSet == LoopSet::kBaseline) {
            return reinterpret_cast<Words>(
                MixByAlphas(reinterpret_cast<__m128i>(under), reinterpret_cast<__m128i>(over)));
        }
#endif
        const Words coverage = over >> kAlphaShift;
        if constexpr (!kWithAlpha) {
            return Mix(under, over, coverage);
        } else {
            const Words below = under >> kAlphaShift;
            const Words alpha = below + coverage - MultiplyChannels(below, coverage);
#if TESSEL_X86_BLOCKS
            if constexpr (kSet != LoopSet::kBaseline) {
                // The new alpha goes in as the under pixel's, where a weight of 0 keeps it: the
                // mixing then gives the whole pixel, with nothing to mask after it.
                const auto share = reinterpret_cast<Native>(ShareOf(coverage, alpha));
                return reinterpret_cast<Words>(
                    MixBytes(reinterpret_cast<Native>((under & ~kBlack) | alpha << kAlphaShift),
                             reinterpret_cast<Native>(over), SpreadLowBytes<-128>(share)));
            }
#endif
            const Words mixed = Mix(under, over, ShareOf(coverage, alpha));
            return (mixed & ~kBlack) | alpha << kAlphaShift;
        }
    }

    // The same for a colour through coverages. Where bytes are multiplied in pairs, the coverages
    // are faded in 16-bit lanes and go straight to the weights, with no alpha in between.
    template <bool kWithAlpha>
    static Words Blend(Words under, Fading over) {
#if TESSEL_X86_BLOCKS
        if constexpr (!kWithAlpha && kSet == LoopSet::kAvx2) {
            return MixSpread(
                under, Words{} + over.colour,
                reinterpret_cast<Words>(SpreadFadings8(over.coverages, AlphaOf(over.colour))));
        } else if constexpr (!kWithAlpha && kSet == LoopSet::kSse41) {
            return MixSpread(
                under, Words{} + over.colour,
                reinterpret_cast<Words>(SpreadFadings4(over.coverages, AlphaOf(over.colour))));
        }
#endif
#if defined(__x86_64__)
        if constexpr (!kWithAlpha && kSet == LoopSet::kBaseline) {
            return reinterpret_cast<Words>(
                MixFaded(reinterpret_cast<__m128i>(under), over.coverages, over.colour));
        }
#endif
        return Blend<kWithAlpha>(under, FadedBy(over.coverages, over.colour));
    }

    // The colour with its alpha faded by each of the coverages.
    static Words FadedBy(const std::uint8_t* coverages, Colour colour) {
        return (Words{} + (colour & ~kBlack)) |
               MultiplyChannels(Widened(coverages), Words{} + AlphaOf(colour)) << kAlphaShift;
    }

    // The bytes as words. Compilers make good code only of these few shuffles.
    static Words Widened(const std::uint8_t* bytes) {
        using Bytes = std::uint8_t __attribute__((vector_size(16)));
        using Shorts = std::uint16_t __attribute__((vector_size(16)));
        using Longs = std::uint64_t __attribute__((vector_size(16)));
        std::uint64_t all = 0;
        std::memcpy(&all, bytes, kPixels);
        const Bytes loaded = reinterpret_cast<Bytes>(Longs{all, 0});
        const auto shorts = reinterpret_cast<Shorts>(__builtin_shufflevector(
            loaded, Bytes{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
        if constexpr (kBytes == sizeof(Shorts))
            return reinterpret_cast<Words>(
                __builtin_shufflevector(shorts, Shorts{}, 0, 8, 1, 9, 2, 10, 3, 11));
        else
            return __builtin_convertvector(shorts, Words);
    }
};

// How far ahead of the pixels at work the loops ask for memory, in bytes of a 32-bit target (512
// pixels: nearer leaves the wait for memory showing on a page), and the bytes and the pixels of a
// line of the processor's cache, which is asked for once.
constexpr std::ptrdiff_t kFetchAhead = 2048;
constexpr std::ptrdiff_t kLineBytes = 64;
constexpr std::ptrdiff_t kLinePixels = kLineBytes / sizeof(Colour);

// Blends onto the row's first `count` pixels: overAt(blocks, i) gives the colours of the block
// from pixel i on, and colourAt(i) those of the pixels after the last whole block. fetchAhead(i)
// asks early for what the colours are made of, for every line of the target from pixel i on.
template <class Target>
void BlendRow(std::uint8_t* row, int count, auto overAt, auto colourAt, auto fetchAhead) {
    RunVectorised([=]<LoopSet kSet>(LoopSetTag<kSet>) {
        using Block = Blocks<kSet>;
        const auto blend = [&](std::ptrdiff_t i) {
            std::uint8_t* pixels = row + i * BgraPixel::kChannels;
            Block::Store(pixels, Block::template Blend<kHoldsAlpha<Target>>(Block::Load(pixels),
                                                                            overAt(Block(), i)));
        };
        std::ptrdiff_t i = 0;
        for (; i + kLinePixels <= count; i += kLinePixels) {
            // Asking early for the target's pixels, which are both read and written, lets more
            // of the work overlap with the wait for memory.
            __builtin_prefetch(row + i * BgraPixel::kChannels + kFetchAhead, 1);
            fetchAhead(i);
            for (std::ptrdiff_t block = 0; block < kLinePixels; block += Block::kPixels)
                blend(i + block);
        }
        for (; i + Block::kPixels <= count; i += Block::kPixels)
            blend(i);
        for (; i < count; ++i)
            Target::Store(row, i, BlendPixel<Target>(Target::Load(row, i), colourAt(i)));
    });
}

// Blend for a 32-bit target, in blocks: blocksOf(row) gives the functions `overAt` and
// `fetchAhead` of BlendRow.
void BlendInBlocks(CCA_Dib& target, const CCA_Rect& box, auto paint, auto blocksOf) {
    WithColourType(target.GetFormat(), [&]<class Target>(Target) {
        if constexpr (!std::is_same_v<Target, BgrPixel>) {
            for (int row = 0; row < box.Height(); ++row) {
                const auto [overAt, fetchAhead] = blocksOf(row);
                BlendRow<Target>(target.GetScanline(box.left, box.top + row), box.Width(), overAt,
                                 paint(row), fetchAhead);
            }
        }
    });
}

void Blend(CCA_Dib& target, const CCA_Rect& box, auto paint) {
    WithColourType(target.GetFormat(), [&]<class Target>(Target) {
        UpdateBox<Target>(target, box, [&](int row) {
            return [colours = paint(row)](std::ptrdiff_t i, Colour under) {
                return BlendPixel<Target>(under, colours(i));
            };
        });
    });
}

// What Blend comes to for a paint that covers every pixel wholly.
void Cover(CCA_Dib& target, const CCA_Rect& box, auto paint) {
    WithColourType(target.GetFormat(),
                   [&]<class Target>(Target) { WriteBox<Target>(target, box, paint); });
}

// Where a source is drawn through a region, and the region's mask if it has one.
struct Clip : Placement {
    const CCA_Dib* regionMask = nullptr;
    CCA_Point regionFrom;

    auto RegionCoverage(int row) const {
        return ValuesFrom<BytePixel>(*regionMask, regionFrom.x, regionFrom.y + row);
    }
};

std::optional<Clip> ClipThrough(const CCA_Region* region, const CCA_Dib& target,
                                const CCA_Rect& rect, const CCA_Dib* source,
                                const CCA_Point& point) {
    CCA_Rect box = rect;
    const CCA_Rect regionBox = region ? region->GetBBox() : rect;
    const CCA_Dib* mask = region ? region->GetMaskF() : nullptr;
    // A derived region may claim a larger box than its mask covers.
    if (!box.IntersectRect(regionBox) ||
        (mask && !box.IntersectRect(PlacedAt(regionBox.left, regionBox.top, *mask))))
        return std::nullopt;
    const std::optional<Placement> placement =
        CCA_DibImpl(target).ClipComposite(box, source, FollowCorner(point, rect, box));
    if (!placement)
        return std::nullopt;
    return Clip{*placement, mask, FollowCorner({}, regionBox, placement->box)};
}

template <class Source>
void CompositeBitmapRows(CCA_Dib& target, const Clip& clip, const CCA_Dib& source) {
    const auto paint = [&](int row) {
        const auto colours = ColoursFrom<Source>(source, clip.from.x, clip.from.y + row);
        return
            [=](std::ptrdiff_t i) { return kHoldsAlpha<Source> ? colours(i) : Opaque(colours(i)); };
    };
    if (clip.regionMask) {
        Blend(target, clip.box, [&](int row) {
            return [colours = paint(row), region = clip.RegionCoverage(row)](std::ptrdiff_t i) {
                return Faded(colours(i), region(i));
            };
        });
    } else if constexpr (kHoldsAlpha<Source>) {
        const auto blocksOf = [&](int row) {
            const std::uint8_t* pixels = source.GetScanline(clip.from.x, clip.from.y + row);
            return std::pair(
                [=](auto blocks, std::ptrdiff_t i) {
                    return blocks.Load(pixels + i * BgraPixel::kChannels);
                },
                [=](std::ptrdiff_t i) {
                    __builtin_prefetch(pixels + i * BgraPixel::kChannels + kFetchAhead);
                });
        };
        if (target.GetBPP() == 32)
            BlendInBlocks(target, clip.box, paint, blocksOf);
        else
            Blend(target, clip.box, paint);
    } else {
        Cover(target, clip.box, paint);
    }
}

void CompositeMaskRows(CCA_Dib& target, const Clip& clip, const CCA_Dib& mask, Colour colour) {
    const auto maskRow = [&](int row) {
        return ValuesFrom<BytePixel>(mask, clip.from.x, clip.from.y + row);
    };
    if (!clip.regionMask) {
        const auto paint = [&](int row) {
            return [colour, coverage = maskRow(row)](std::ptrdiff_t i) {
                return Faded(colour, coverage(i));
            };
        };
        const auto blocksOf = [&](int row) {
            const std::uint8_t* coverages = mask.GetScanline(clip.from.x, clip.from.y + row);
            return std::pair(
                [=](auto, std::ptrdiff_t i) {
                    return Fading{colour, coverages + i};
                },
                [=](std::ptrdiff_t i) {
                    // One line of coverages serves four of the target.
                    if (i % kLineBytes == 0)
                        __builtin_prefetch(coverages + i + kFetchAhead / BgraPixel::kChannels);
                });
        };
        if (target.GetBPP() == 32)
            return BlendInBlocks(target, clip.box, paint, blocksOf);
        return Blend(target, clip.box, paint);
    }
    Blend(target, clip.box, [&](int row) {
        return
            [colour, coverage = maskRow(row), region = clip.RegionCoverage(row)](std::ptrdiff_t i) {
                const std::uint32_t product = region(i) * coverage(i) * AlphaOf(colour);
                return WithAlpha(colour, product / (kChannelMax * kChannelMax));
            };
    });
}

void CompositeRectRows(CCA_Dib& target, const CCA_Rect& box, Colour colour) {
    const auto paint = [=](int) { return [=](std::ptrdiff_t) { return colour; }; };
    if (AlphaOf(colour) == kChannelMax)
        Cover(target, box, paint);
    else
        Blend(target, box, paint);
}

}  // namespace

int CCA_Dib::CompositeBitmap(const CCA_Rect& rect, const CCA_Dib* source, const CCA_Point& point,
                             CA_BlendMode, const CCA_Region* region) {
    const std::optional<Clip> clip = ClipThrough(region, *this, rect, source, point);
    if (clip && !source->IsMask()) {
        WithPixelType(source->m_format, [&]<class Source>(Source) {
            CompositeBitmapRows<Source>(*this, *clip, *source);
        });
    }
    return clip.has_value();
}

int CCA_Dib::CompositeMask(const CCA_Rect& rect, const CCA_Dib* mask, unsigned int colour,
                           const CCA_Point& point, CA_BlendMode, const CCA_Region* region) {
    if (!HasBytePixels(mask))
        return 0;
    const std::optional<Clip> clip = ClipThrough(region, *this, rect, mask, point);
    if (clip)
        CompositeMaskRows(*this, *clip, *mask, colour);
    return clip.has_value();
}

int CCA_Dib::CompositeRect(const CCA_Rect& rect, unsigned int colour, CA_BlendMode) {
    const std::optional<CCA_Rect> box = CCA_DibImpl(*this).GetClipBox(&rect);
    if (box)
        CompositeRectRows(*this, *box, colour);
    return box.has_value();
}
