// Bilinear stretching. For a target of W by H pixels, and the source values
//
//     A B    with the target pixel fx / W of the way from A to B
//     C D    and fy / H of the way from A to C,
//
// a value is A + ((B - A) fx H + (C - A) fy W + (D - B - C + A) fx fy + W H / 2) / (W H), in
// integers and with the division truncating towards zero.
//
// Each source row is interpolated across once, into T = A (W - fx) + B fx for every target column.
// The two rows around a target row then give U = T_above (H - fy) + T_below fy + W H / 2, which is
// A W H plus the dividend above. So the value is U / (W H) rounded down where U >= A W H, and
// rounded up where U is less, as truncation rounds a negative dividend.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

// Compilers other than Clang make poor code of the halves of 64-bit products; see the blocks below.
#if defined(__x86_64__) && !defined(__clang__)
#define TESSEL_X86_BLOCKS 1
#include <immintrin.h>
#else
#define TESSEL_X86_BLOCKS 0
#endif

#include <tessel/dib.h>

#include "foundation/buffer.h"
#include "graphics/dib_impl.h"
#include "graphics/pixel_types.h"
#include "graphics/vectorise.h"

using namespace tessel;

namespace {

// The target is made in strips of columns, so that the sums of two source rows stay in the cache
// that is nearest after the first.
constexpr int kStripWidth = 4096;

// Below this product of the target's sides every sum fits in 32 bits, which vector units take
// twice as many of at once.
constexpr std::int64_t kMaxNarrowDivisor = std::int64_t{1} << 24;

// Up to this product, the remainders by it are carried in 32-bit words; only one-bit bitmaps can
// be larger.
constexpr std::int64_t kMaxCarriedDivisor = std::int64_t{1} << 31;

// Up to this width the sums T across fit 32 bits, and so may the words of a carrying strip.
constexpr std::int64_t kMaxCarriedWidth = 0xFFFFFFFF / kChannelMax;

// From this product of the target's sides on, the top bits of the first U of a band tell its
// quotient to within one, and bands start in blocks where the sums are of 32 bits.
constexpr std::int64_t kMinSplitDivisor = std::int64_t{1} << 23;

// Where a target column or row lies between two of the source's.
struct Tap {
    int before;
    int after;
    int fraction;  // Out of the target's size.
};

Tap TapAt(int position, int targetSize, int sourceBegin, int sourceEnd) {
    const std::int64_t scaled = std::int64_t{position} * (sourceEnd - sourceBegin);
    const int before = sourceBegin + static_cast<int>(scaled / targetSize);
    return {before, std::min(before + 1, sourceEnd - 1), static_cast<int>(scaled % targetSize)};
}

// Division by one number through a multiplication: n / d is n m / 2^k rounded down, for
// m = 2^k / d rounded up, as long as n (m d - 2^k) < 2^k. The greatest k that keeps m within a word
// makes that so for every dividend below `limit`, unless d is awkward and the limit high.
template <class Word>
class Divider {
    __extension__ using Wide =
        std::conditional_t<sizeof(Word) == sizeof(std::uint32_t), std::uint64_t, unsigned __int128>;
    static constexpr int kBits = 8 * sizeof(Word);

public:
    Divider(Word divisor, Wide limit)
        : m_divisor(divisor),
          m_shift(kBits - 1 + static_cast<int>(std::bit_width(Word(divisor - 1)))) {
        const Wide power = Wide{1} << m_shift;
        m_reciprocal = static_cast<Word>((power + divisor - 1) / divisor);
        m_exact = (limit - 1) * (Wide{m_reciprocal} * divisor - power) < power;
    }

    // Whether every dividend below the limit is divided exactly.
    bool IsExact() const { return m_exact; }

    Word operator()(Word dividend) const {
        return static_cast<Word>(Wide{dividend} * m_reciprocal >> m_shift);
    }

    Word Divisor() const { return m_divisor; }
    Word Reciprocal() const { return m_reciprocal; }
    int Shift() const { return m_shift; }

private:
    Word m_divisor;
    int m_shift;
    Word m_reciprocal = 0;
    bool m_exact = false;
};

// The 32-bit quotients are worked out on blocks of words as wide as the processor's vectors. Each
// function of these is built for the same processor as the loop that calls it, and pulled into it,
// so the warning that vectors are passed differently on processors with wider ones does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#if TESSEL_X86_BLOCKS
// The quotients of `Divider`, for a shift of 32 or more: the processor multiplies the even words
// into 64 bits, and the odd ones after a move into the even places.
inline __m128i Quotients(__m128i dividends, std::uint32_t multiplier, int shift) {
    const __m128i reciprocal = _mm_set1_epi32(static_cast<int>(multiplier));
    const __m128i even =
        _mm_srl_epi64(_mm_mul_epu32(dividends, reciprocal), _mm_cvtsi32_si128(shift));
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(dividends, 32), reciprocal),
                                      _mm_cvtsi32_si128(shift - 32));
    return _mm_or_si128(even, _mm_and_si128(odd, _mm_set1_epi64x(~std::int64_t{0xFFFFFFFF})));
}

[[gnu::target("avx2")]] inline __m256i Quotients(__m256i dividends, std::uint32_t multiplier,
                                                 int shift) {
    const __m256i reciprocal = _mm256_set1_epi32(static_cast<int>(multiplier));
    const __m256i even =
        _mm256_srl_epi64(_mm256_mul_epu32(dividends, reciprocal), _mm_cvtsi32_si128(shift));
    const __m256i odd =
        _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(dividends, 32), reciprocal),
                         _mm_cvtsi32_si128(shift - 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}

// Bytes as words, four or eight of them.
inline __m128i WidenedBytes(const std::uint8_t* bytes, __m128i) {
    std::int32_t four = 0;
    std::memcpy(&four, bytes, sizeof four);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
}

[[gnu::target("avx2")]] inline __m256i WidenedBytes(const std::uint8_t* bytes, __m256i) {
    std::int64_t eight = 0;
    std::memcpy(&eight, bytes, sizeof eight);
    return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight));
}

// Four blocks of words below 256 as one block of bytes, in order.
inline __m128i Narrowed(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

[[gnu::target("avx2")]] inline __m256i Narrowed(__m256i a, __m256i b, __m256i c, __m256i d) {
    // Each half of the vector is packed on its own.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The products of the low halves of 64-bit words.
inline __m128i LowProducts(__m128i a, __m128i b) {
    return _mm_mul_epu32(a, b);
}

[[gnu::target("avx2")]] inline __m256i LowProducts(__m256i a, __m256i b) {
    return _mm256_mul_epu32(a, b);
}

// The low halves of 64-bit words, stored as words.
inline void StoreLowHalves(std::uint32_t* words, __m128i wide) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(words),
                     _mm_shuffle_epi32(wide, _MM_SHUFFLE(2, 0, 2, 0)));
}

[[gnu::target("avx2")]] inline void StoreLowHalves(std::uint32_t* words, __m256i wide) {
    const __m256i low =
        _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm256_castsi256_si128(low));
}

// Words times a constant, modulo 2^32, without a 32-bit multiplication (SSE2 has none): with the
// factor's halves in every 16-bit lane, the low halves of the words times the factor's low half in
// full, and the low 16 bits of the other two products moved up.
struct WordFactor {
    explicit WordFactor(std::uint32_t factor)
        : low(_mm_set1_epi16(static_cast<std::int16_t>(factor & 0xFFFF))),
          high(_mm_set1_epi16(static_cast<std::int16_t>(factor >> 16))) {}

    // With kNarrow, for a factor below 2^16.
    template <bool kNarrow = false>
    __m128i Times(__m128i words) const {
        const __m128i ends = _mm_mullo_epi16(words, low);
        if constexpr (kNarrow)
            return _mm_add_epi32(ends, _mm_slli_epi32(_mm_mulhi_epu16(words, low), 16));
        const __m128i carries =
            _mm_add_epi16(_mm_mulhi_epu16(words, low), _mm_mullo_epi16(words, high));
        return _mm_add_epi32(ends, _mm_slli_epi32(carries, 16));
    }

    __m128i low;
    __m128i high;
};

// Quotients and remainders by d of 64-bit dividends below 256 d, for 2^23 <= d <= 2^31, on blocks
// of them. The dividend's top 32 bits (it is shifted by 7) times 2^k / d rounded down, for k = 31 +
// floor(log2 d), is never above the quotient and at most one below it, for the error is under
// 127 / d + 256 d / 2^k < 1; the remainder, below 2 d, then tells which.
template <class Wides>
class WideSplit {
public:
    explicit WideSplit(std::uint64_t divisor)
        : m_divisor(Wides{} + divisor), m_shift(31 + std::bit_width(divisor) - 1 - kDropped) {
        m_reciprocal = Wides{} + (std::uint64_t{1} << (m_shift + kDropped)) / divisor;
    }

    Wides Divisor() const { return m_divisor; }

    void operator()(Wides dividend, Wides& quotient, Wides& remainder) const {
        const Wides estimate = Products(dividend >> kDropped, m_reciprocal) >> m_shift;
        const Wides low = dividend - Products(estimate, m_divisor);
        const Wides over = low - m_divisor;
        // All ones where the estimate was right, as `over` is then below zero.
        const Wides right = Wides{} - (over >> 63);
        remainder = (right & low) | (~right & over);
        quotient = estimate + 1 + right;
    }

    // The products of the words' low halves.
    static Wides Products(Wides a, Wides b) {
        if constexpr (sizeof(Wides) == 32) {
            return reinterpret_cast<Wides>(
                LowProducts(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
        } else {
            return reinterpret_cast<Wides>(
                LowProducts(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
        }
    }

private:
    static constexpr int kDropped = 7;

    Wides m_divisor;
    int m_shift;
    Wides m_reciprocal;
};
#endif

template <LoopSet kSet>
struct WordBlocks {
    static constexpr std::size_t kBytes = VectorBytes(kSet);
    using Words = typename VectorTypes<kBytes>::Words;
    using Bytes = typename VectorTypes<kBytes>::WordBytes;
    static constexpr std::ptrdiff_t kLanes = kBytes / sizeof(std::uint32_t);

    static Words Load(const std::uint32_t* words) {
        Words block;
        std::memcpy(&block, words, sizeof block);
        return block;
    }

    static void Store(std::uint32_t* words, Words block) {
        std::memcpy(words, &block, sizeof block);
    }

    // The same, for the words from `first` on.
    static Words Load(const std::uint32_t* words, std::ptrdiff_t first) {
        return Load(words + first);
    }
    void operator()(std::uint32_t* words, std::ptrdiff_t first, Words block) const {
        Store(words + first, block);
    }

    static Words LoadBytes(const std::uint8_t* bytes) {
#if TESSEL_X86_BLOCKS
        if constexpr (kBytes == 32)
            return reinterpret_cast<Words>(WidenedBytes(bytes, __m256i()));
        else
            return reinterpret_cast<Words>(WidenedBytes(bytes, __m128i()));
#endif
        Bytes narrow;
        std::memcpy(&narrow, bytes, sizeof narrow);
        return __builtin_convertvector(narrow, Words);
    }

    // Stores four blocks of words below 256 as bytes.
    static void StoreBytes(std::uint8_t* bytes, const Words (&blocks)[4]) {
#if TESSEL_X86_BLOCKS
        const auto store = [&]<class Native>(Native) {
            const Native narrowed =
                Narrowed(reinterpret_cast<Native>(blocks[0]), reinterpret_cast<Native>(blocks[1]),
                         reinterpret_cast<Native>(blocks[2]), reinterpret_cast<Native>(blocks[3]));
            std::memcpy(bytes, &narrowed, sizeof narrowed);
        };
        if constexpr (kBytes == 32)
            store(__m256i());
        else
            store(__m128i());
#else
        for (std::ptrdiff_t block = 0; block < 4; ++block) {
            const auto narrowed = __builtin_convertvector(blocks[block], Bytes);
            std::memcpy(bytes + block * kLanes, &narrowed, sizeof narrowed);
        }
#endif
    }

    static Words Quotients(Words dividends, const Divider<std::uint32_t>& divide) {
#if TESSEL_X86_BLOCKS
        if constexpr (kBytes == 32) {
            return reinterpret_cast<Words>(::Quotients(reinterpret_cast<__m256i>(dividends),
                                                       divide.Reciprocal(), divide.Shift()));
        } else {
            return reinterpret_cast<Words>(::Quotients(reinterpret_cast<__m128i>(dividends),
                                                       divide.Reciprocal(), divide.Shift()));
        }
#else
        Words quotients;
        for (std::ptrdiff_t lane = 0; lane < kLanes; ++lane)
            quotients[lane] = divide(dividends[lane]);
        return quotients;
#endif
    }
};

// Whether the loops of a set work on blocks. Clang passes vectors of 32 bytes between functions
// built for different processors in ways that do not match, so its builds leave those to plain
// loops.
template <class Word, LoopSet kSet>
inline constexpr bool kUsesBlocks = sizeof(Word) == sizeof(std::uint32_t) &&
                                    (TESSEL_X86_BLOCKS || VectorBytes(kSet) == 16);

// Single words, for the ends of rows, in the same form as the blocks.
struct Scalars {
    template <class Word>
    static Word Load(const Word* words, std::ptrdiff_t first) {
        return words[first];
    }
    template <class Word>
    void operator()(Word* words, std::ptrdiff_t first, Word word) const {
        words[first] = word;
    }
};

// Writes the rows of a strip from the source pixel in which each position falls.
class NearestStrip {
public:
    explicit NearestStrip(const CCA_Dib& source) : m_source(source) {}

    bool Reserve(int) { return true; }
    void Start(std::span<const Tap> columns) { m_columns = columns; }

    // `next` is null, or the row after, which lies between the same two source rows.
    void Write(std::uint8_t* out, std::uint8_t* next, const Tap& row) {
        const std::uint8_t* in = m_source.GetScanline(row.before);
        for (const Tap& column : m_columns)
            *out++ = in[column.before];
        if (next)
            std::memcpy(next, out - m_columns.size(), m_columns.size());
    }

private:
    const CCA_Dib& m_source;
    std::span<const Tap> m_columns;
};

// Writes the rows of a strip by interpolation, with sums held in words of the given size. Between
// one pair of source rows, fy grows by the source's height from one target row to the next, and so
// U by a fixed step.
//
// With kCarries, each U is held as its quotient and remainder by W H in two 32-bit words, and so is
// the step, whatever the words of the sums: a target row then costs adds and compares, the carry of
// the remainder into the quotient, and no division. The remainders and their steps lie below W H,
// so their sum fits 32 bits while W H is at most 2^31. Only the first U of each band is divided.
template <class Pixel, class Word, bool kCarries = false>
class BilinearStrip {
public:
    BilinearStrip(const CCA_Dib& source, const CCA_Dib& target, int sourceHeight,
                  const Divider<Word>& divide)
        : m_source(source),
          m_width(static_cast<Word>(target.GetWidth())),
          m_height(static_cast<Word>(target.GetHeight())),
          m_sourceHeight(static_cast<Word>(sourceHeight)),
          m_divide(divide),
          m_split(divide.Divisor(), std::uint64_t{kChannelMax + 1} * divide.Divisor()),
          m_splitsInBlocks(kCarries && sizeof(Word) == sizeof(std::uint32_t) &&
                           divide.Divisor() >= kMinSplitDivisor) {}

    // Room for strips of up to `columns`; false when memory runs out.
    bool Reserve(int columns) {
        const std::ptrdiff_t samples = std::ptrdiff_t{columns} * Lane::kChannels;
        m_words = Buffer<Word>::Allocate(samples * kWordArrays);
        m_bytes = Buffer<std::uint8_t>::Allocate(samples * kByteArrays);
        if constexpr (kCarries) {
            m_carried = Buffer<std::uint32_t>::Allocate(samples * kCarriedArrays);
            if (!m_carried)
                return false;
        }
        return m_words && m_bytes;
    }

    void Start(std::span<const Tap> columns) {
        m_columns = columns;
        m_samples = std::ssize(columns) * Lane::kChannels;
        for (std::ptrdiff_t i = 0; i < m_samples; ++i)
            Words(kFractions)[i] = static_cast<Word>(columns[i / Lane::kChannels].fraction);
        m_above = {kSumsAbove, kFloorsAbove, -1};
        m_below = {kSumsBelow, kFloorsBelow, -1};
    }

    // `next` is null, or the row after, which lies between the same two source rows: both are
    // made in one pass over the dividends.
    void Write(std::uint8_t* out, std::uint8_t* next, const Tap& row) {
        if (row.before != m_above.y || row.after != m_below.y)
            MoveTo(row);
        // Pixels of whole bytes, one or four, are their own samples, and 255 stays so in a spare
        // byte; the others are made from the samples.
        if constexpr (kStoredAsSamples) {
            if (next)
                Combine<true>(out, next);
            else
                Combine<false>(out, nullptr);
        } else {
            std::uint8_t* values = Bytes(kValues);
            std::uint8_t* nextValues = Bytes(kNextValues);
            if (next)
                Combine<true>(values, nextValues);
            else
                Combine<false>(values, nullptr);
            const int count = static_cast<int>(m_columns.size());
            WriteRow<Pixel>(out, count,
                            [values](std::ptrdiff_t i) { return Lane::Load(values, i); });
            if (next) {
                WriteRow<Pixel>(next, count, [nextValues](std::ptrdiff_t i) {
                    return Lane::Load(nextValues, i);
                });
            }
        }
    }

private:
    // Pixels of any type are worked on as one or four bytes, called samples.
    using Lane = std::conditional_t<kHoldsColour<Pixel>, BgraPixel, BytePixel>;
    static constexpr bool kStoredAsSamples =
        std::is_same_v<Pixel, Lane> || std::is_same_v<Pixel, BgrxPixel>;

    // The arrays of one word and of one byte for each sample.
    enum WordArray {
        kFractions,
        kSumsAbove,
        kFloorsAbove,
        kSumsBelow,
        kFloorsBelow,
        kDividends,  // U, less one step until the next row is written
        kSteps,
        kWordArrays
    };
    enum ByteArray { kLeft, kRight, kValues, kNextValues, kByteArrays };
    // With kCarries: U of the next row to write as a quotient and a remainder, their steps, and the
    // samples A of the upper row.
    enum CarriedArray {
        kQuotients,
        kRemainders,
        kQuotientSteps,
        kRemainderSteps,
        kCorners,
        kCarriedArrays
    };

    // The sums T of one source row, and its samples A times W H.
    struct Row {
        WordArray sums;
        WordArray floors;
        int y;
    };

    Word* Words(WordArray array) const { return m_words.data() + array * m_samples; }
    std::uint8_t* Bytes(ByteArray array) const { return m_bytes.data() + array * m_samples; }
    std::uint32_t* Carried(CarriedArray array) const {
        return m_carried.data() + array * m_samples;
    }

    void MoveTo(const Tap& row) {
        if (row.before == m_below.y)
            std::swap(m_above, m_below);
        if (row.before != m_above.y)
            Interpolate<false>(m_above, row.before, row);
        // The pass over the lower row starts the band, unless U is carried.
        const bool lowerMoves = row.after != m_below.y;
        if (lowerMoves)
            Interpolate<!kCarries>(m_below, row.after, row);
        if constexpr (kCarries)
            StartCarriedBand(row);
        else if (!lowerMoves)
            StartBand(row);
    }

    // The first row's U, less the step that Combine adds, and the step, from two rows' sums.
    struct BandStart {
        Word aboveWeight;
        Word belowWeight;
        Word step;
        Word half;

        // On words or on blocks of them.
        auto First(auto above, auto below) const {
            return above * aboveWeight + below * belowWeight + half;
        }
        auto Step(auto above, auto below) const { return (below - above) * step; }
    };

    BandStart BandOf(const Tap& row) const {
        const auto fy = static_cast<Word>(row.fraction);
        return {m_height - fy + m_sourceHeight, fy - m_sourceHeight, m_sourceHeight,
                m_divide.Divisor() / 2};
    }

    void StartBand(const Tap& row) {
        ForEachIndex(m_samples,
                     [band = BandOf(row), above = Words(m_above.sums), below = Words(m_below.sums),
                      dividends = Words(kDividends), steps = Words(kSteps)](std::ptrdiff_t s) {
                         dividends[s] = band.First(above[s], below[s]);
                         steps[s] = band.Step(above[s], below[s]);
                     });
    }

    // With kCarries: U of the band's first row and its step, each as a quotient and a remainder.
    // The step is only taken within the band, where fy + h < H; past its last row it is zero.
    void StartCarriedBand(const Tap& row) {
        const auto fy = static_cast<std::uint64_t>(row.fraction);
        const std::uint64_t height = m_height;
        // Past the band's last row, the weights of the next are those of this one.
        const std::uint64_t nextFy = fy + m_sourceHeight < height ? fy + m_sourceHeight : fy;
        const auto start = [divide = m_split, height, fy, nextFy, above = Words(m_above.sums),
                            below = Words(m_below.sums), corners = Words(m_above.floors),
                            quotients = Carried(kQuotients), remainders = Carried(kRemainders),
                            quotientSteps = Carried(kQuotientSteps),
                            remainderSteps = Carried(kRemainderSteps),
                            carriedCorners = Carried(kCorners)](std::ptrdiff_t s) {
            const std::uint64_t divisor = divide.Divisor();
            const auto split = [&](std::uint64_t lowerWeight, std::uint32_t& quotient,
                                   std::uint64_t& remainder) {
                const std::uint64_t dividend = std::uint64_t{above[s]} * (height - lowerWeight) +
                                               std::uint64_t{below[s]} * lowerWeight + divisor / 2;
                quotient = static_cast<std::uint32_t>(divide(dividend));
                remainder = dividend - std::uint64_t{quotient} * divisor;
            };
            std::uint32_t quotient = 0;
            std::uint64_t remainder = 0;
            split(fy, quotient, remainder);
            std::uint32_t nextQuotient = 0;
            std::uint64_t nextRemainder = 0;
            split(nextFy, nextQuotient, nextRemainder);
            const bool borrows = nextRemainder < remainder;
            quotients[s] = quotient;
            remainders[s] = static_cast<std::uint32_t>(remainder);
            quotientSteps[s] = nextQuotient - quotient - std::uint32_t{borrows};
            remainderSteps[s] =
                static_cast<std::uint32_t>(nextRemainder - remainder + (borrows ? divisor : 0));
            carriedCorners[s] = static_cast<std::uint32_t>(corners[s]);
        };
#if TESSEL_X86_BLOCKS
        // Sums of 32 bits, times weights of 32, in two 64-bit lanes at a time.
        if constexpr (sizeof(Word) == sizeof(std::uint32_t)) {
            if (m_splitsInBlocks) {
                RunVectorised([=, divisor = std::uint64_t{m_divide.Divisor()}, samples = m_samples,
                               above = Words(m_above.sums), below = Words(m_below.sums),
                               corners = Words(m_above.floors), quotients = Carried(kQuotients),
                               remainders = Carried(kRemainders),
                               quotientSteps = Carried(kQuotientSteps),
                               remainderSteps = Carried(kRemainderSteps),
                               carriedCorners = Carried(kCorners)]<LoopSet kSet>(LoopSetTag<kSet>) {
                    using Types = VectorTypes<VectorBytes(kSet)>;
                    using Wides = typename Types::Wides;
                    constexpr std::ptrdiff_t kLanes = sizeof(Wides) / sizeof(std::uint64_t);
                    const WideSplit<Wides> split(divisor);
                    const Wides half = Wides{} + divisor / 2;
                    const Wides lowerWeights[2] = {Wides{} + fy, Wides{} + nextFy};
                    const Wides upperWeights[2] = {height - lowerWeights[0],
                                                   height - lowerWeights[1]};
                    using Halves = typename Types::HalfWords;
                    const auto load = [](const Word* words) {
                        Halves block;
                        std::memcpy(&block, words, sizeof block);
                        return __builtin_convertvector(block, Wides);
                    };
                    const auto storeLow = [](std::uint32_t* words, Wides block) {
                        if constexpr (sizeof(Wides) == 32)
                            StoreLowHalves(words, reinterpret_cast<__m256i>(block));
                        else
                            StoreLowHalves(words, reinterpret_cast<__m128i>(block));
                    };
                    std::ptrdiff_t s = 0;
                    for (; s + kLanes <= samples; s += kLanes) {
                        const Wides upper = load(above + s);
                        const Wides lower = load(below + s);
                        Wides quotient[2];
                        Wides remainder[2];
                        for (int i = 0; i < 2; ++i) {
                            split(WideSplit<Wides>::Products(upper, upperWeights[i]) +
                                      WideSplit<Wides>::Products(lower, lowerWeights[i]) + half,
                                  quotient[i], remainder[i]);
                        }
                        // All ones where the next remainder is below this one.
                        const Wides borrows = Wides{} - ((remainder[1] - remainder[0]) >> 63);
                        storeLow(quotients + s, quotient[0]);
                        storeLow(remainders + s, remainder[0]);
                        storeLow(quotientSteps + s, quotient[1] - quotient[0] + borrows);
                        storeLow(remainderSteps + s,
                                 remainder[1] - remainder[0] + (borrows & split.Divisor()));
                        std::memcpy(carriedCorners + s, corners + s, sizeof(Halves));
                    }
                    for (; s < samples; ++s)
                        start(s);
                });
                return;
            }
        }
#endif
        ForEachIndex(m_samples, start);
    }

    // Gathers source row y and works out its sums; for the row below, the band starts too.
    template <bool kStartsBand>
    void Interpolate(Row& into, int y, const Tap& row) {
        const std::uint8_t* in = m_source.GetScanline(y);
        std::uint8_t* left = Bytes(kLeft);
        std::uint8_t* right = Bytes(kRight);
        const Tap* columns = m_columns.data();
        // The next row is most likely the next one needed, and far from the cache by then.
        const std::uint8_t* ahead = y + 1 < m_source.GetHeight() ? m_source.GetScanline(y + 1) : in;
        const int bits = m_source.GetBPP();
        for (std::ptrdiff_t i = 0; i < std::ssize(m_columns); ++i) {
            __builtin_prefetch(ahead + std::ptrdiff_t{columns[i].before} * bits / 8);
            Lane::Store(left, i, Pixel::Load(in, columns[i].before));
            Lane::Store(right, i, Pixel::Load(in, columns[i].after));
        }
        into.y = y;

        const auto work = [=, band = BandOf(row), width = m_width, divisor = m_divide.Divisor(),
                           fractions = Words(kFractions), sums = Words(into.sums),
                           floors = Words(into.floors), above = Words(m_above.sums),
                           dividends = Words(kDividends), steps = Words(kSteps)](
                              std::ptrdiff_t s, auto lefts, auto rights, auto store) {
            const auto fraction = store.Load(fractions, s);
            const auto sum = lefts * (width - fraction) + rights * fraction;
            store(sums, s, sum);
            if constexpr (kCarries)
                store(floors, s, lefts);
            else
                store(floors, s, lefts * divisor);
            if constexpr (kStartsBand) {
                const auto aboveSum = store.Load(above, s);
                store(dividends, s, band.First(aboveSum, sum));
                store(steps, s, band.Step(aboveSum, sum));
            }
        };
        // SSE2 has no multiplication of words; the baseline loops start in 16-bit lanes.
        std::ptrdiff_t done = 0;
#if TESSEL_X86_BLOCKS
        if constexpr (sizeof(Word) == sizeof(std::uint32_t)) {
            if (ChosenLoopSet() == LoopSet::kBaseline)
                done = InterpolateInHalves<kStartsBand>(into, row);
        }
#endif
        // Vectorised by hand, for compilers give up on so many arrays that might overlap.
        RunVectorised([=, samples = m_samples]<LoopSet kSet>(LoopSetTag<kSet>) {
            std::ptrdiff_t s = done;
            if constexpr (kUsesBlocks<Word, kSet>) {
                using Block = WordBlocks<kSet>;
                for (; s + Block::kLanes <= samples; s += Block::kLanes)
                    work(s, Block::LoadBytes(left + s), Block::LoadBytes(right + s), Block());
            }
            for (; s < samples; ++s)
                work(s, Word{left[s]}, Word{right[s]}, Scalars());
        });
    }

#if TESSEL_X86_BLOCKS
    // The sums of the gathered row and what follows from them, as Interpolate makes them, with
    // SSE2 alone: the weights of a sum, W - fx and fx, fit signed 16-bit lanes for W below 2^15,
    // so one multiply-and-add of 16-bit lanes makes it, and the other products have a factor that
    // is the same for every sample. Returns the number of samples done: none for wider targets.
    template <bool kStartsBand>
    std::ptrdiff_t InterpolateInHalves(const Row& into, const Tap& row) const {
        // Up to this width the weights of a sum across fit signed 16-bit lanes.
        constexpr std::uint32_t kMaxHalvesWidth = 0x7FFF;
        if (m_width > kMaxHalvesWidth)
            return 0;
        // The step of a band is (T_below - T_above) h, and its first U, less the step, is
        // T_above H + (T_below - T_above) fy - step + W H / 2: factors H, fy and h, which fit 16
        // bits for most sizes, in place of the weights of U, of which one may be below zero.
        if (kStartsBand && std::max(m_height, m_sourceHeight) <= 0xFFFF)
            return InterpolateInHalves<kStartsBand, true>(into, row);
        return InterpolateInHalves<kStartsBand, false>(into, row);
    }

    template <bool kStartsBand, bool kNarrowBand>
    std::ptrdiff_t InterpolateInHalves(const Row& into, const Tap& row) const {
        const std::uint8_t* left = Bytes(kLeft);
        const std::uint8_t* right = Bytes(kRight);
        const std::uint32_t* fractions = Words(kFractions);
        std::uint32_t* sums = Words(into.sums);
        std::uint32_t* floors = Words(into.floors);
        const std::uint32_t* above = Words(m_above.sums);
        std::uint32_t* dividends = Words(kDividends);
        std::uint32_t* steps = Words(kSteps);
        const BandStart band = BandOf(row);
        const WordFactor divisor(m_divide.Divisor());
        const WordFactor aboveWeight(band.aboveWeight);
        const WordFactor belowWeight(band.belowWeight);
        const WordFactor step(band.step);
        const WordFactor height(m_height);
        const WordFactor lowerWeight(static_cast<std::uint32_t>(row.fraction));
        const __m128i half = _mm_set1_epi32(static_cast<int>(band.half));
        const __m128i width = _mm_set1_epi32(static_cast<int>(m_width));
        const auto load = [](const std::uint32_t* words) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words));
        };
        const auto store = [](std::uint32_t* words, __m128i block) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words), block);
        };
        // Eight samples at a time: their bytes side by side in 16-bit lanes, A and B in pairs.
        constexpr std::ptrdiff_t kLanes = 8;
        const __m128i zero = _mm_setzero_si128();
        std::ptrdiff_t s = 0;
        for (; s + kLanes <= m_samples; s += kLanes) {
            const __m128i leftBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(left + s));
            const __m128i rightBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(right + s));
            const __m128i pairs = _mm_unpacklo_epi8(leftBytes, rightBytes);
            const __m128i lefts = _mm_unpacklo_epi8(leftBytes, zero);
            // A W H in halves: A times the low half of W H, and A times its high half added on.
            __m128i floorEnds = lefts;
            __m128i floorTops = zero;
            if constexpr (!kCarries) {
                floorEnds = _mm_mullo_epi16(lefts, divisor.low);
                floorTops = _mm_add_epi16(_mm_mulhi_epu16(lefts, divisor.low),
                                          _mm_mullo_epi16(lefts, divisor.high));
            }
            for (std::ptrdiff_t part = 0; part < 2; ++part) {
                const std::ptrdiff_t first = s + part * 4;
                const __m128i pair =
                    part == 0 ? _mm_unpacklo_epi8(pairs, zero) : _mm_unpackhi_epi8(pairs, zero);
                const __m128i fraction = load(fractions + first);
                // Each word holds A and B in its halves, and its weights W - fx and fx.
                const __m128i weights =
                    _mm_or_si128(_mm_sub_epi32(width, fraction), _mm_slli_epi32(fraction, 16));
                const __m128i sum = _mm_madd_epi16(pair, weights);
                store(sums + first, sum);
                store(floors + first, part == 0 ? _mm_unpacklo_epi16(floorEnds, floorTops)
                                                : _mm_unpackhi_epi16(floorEnds, floorTops));
                if constexpr (kStartsBand && kNarrowBand) {
                    const __m128i aboveSum = load(above + first);
                    const __m128i rise = _mm_sub_epi32(sum, aboveSum);
                    const __m128i rowStep = step.Times<true>(rise);
                    store(dividends + first,
                          _mm_add_epi32(_mm_add_epi32(height.Times<true>(aboveSum),
                                                      lowerWeight.Times<true>(rise)),
                                        _mm_sub_epi32(half, rowStep)));
                    store(steps + first, rowStep);
                } else if constexpr (kStartsBand) {
                    const __m128i aboveSum = load(above + first);
                    store(dividends + first,
                          _mm_add_epi32(
                              _mm_add_epi32(aboveWeight.Times(aboveSum), belowWeight.Times(sum)),
                              half));
                    store(steps + first, step.Times(_mm_sub_epi32(sum, aboveSum)));
                }
            }
        }
        return s;
    }
#endif

    // With kCarries: the values of this row, and with kTwo of the next, from the quotients and
    // remainders of U, which are then stepped on. U / (W H) is rounded up, where U < A W H, by one
    // where the remainder is not zero; the quotient tells that U is below A W H.
    template <bool kTwo>
    void CombineCarried(std::uint8_t* out, std::uint8_t* next) const {
        RunVectorised([=, divisor = static_cast<std::uint32_t>(m_divide.Divisor()),
                       quotients = Carried(kQuotients), remainders = Carried(kRemainders),
                       quotientSteps = Carried(kQuotientSteps),
                       remainderSteps = Carried(kRemainderSteps), corners = Carried(kCorners),
                       samples = m_samples]<LoopSet kSet>(LoopSetTag<kSet>) {
            std::ptrdiff_t s = 0;
            if constexpr (kUsesBlocks<std::uint32_t, kSet>) {
                using Block = WordBlocks<kSet>;
                using Words = typename Block::Words;
                const Words divisors = Words{} + divisor;
                for (; s + 4 * Block::kLanes <= samples; s += 4 * Block::kLanes) {
                    Words values[4];
                    Words nextValues[4];
                    for (std::ptrdiff_t block = 0; block < 4; ++block) {
                        const std::ptrdiff_t first = s + block * Block::kLanes;
                        const Words quotientStep = Block::Load(quotientSteps + first);
                        const Words remainderStep = Block::Load(remainderSteps + first);
                        const Words corner = Block::Load(corners + first);
                        Words quotient = Block::Load(quotients + first);
                        Words remainder = Block::Load(remainders + first);
                        // Masks are all ones where true, so subtracting one adds one.
                        const auto value = [&] {
                            return quotient - reinterpret_cast<Words>((quotient < corner) &
                                                                      (remainder != Words{}));
                        };
                        const auto step = [&] {
                            remainder += remainderStep;
                            const auto carries = reinterpret_cast<Words>(remainder >= divisors);
                            remainder -= carries & divisors;
                            quotient += quotientStep - carries;
                        };
                        values[block] = value();
                        step();
                        if constexpr (kTwo) {
                            nextValues[block] = value();
                            step();
                        }
                        Block::Store(quotients + first, quotient);
                        Block::Store(remainders + first, remainder);
                    }
                    Block::StoreBytes(out + s, values);
                    if constexpr (kTwo)
                        Block::StoreBytes(next + s, nextValues);
                }
            }
            for (; s < samples; ++s) {
                std::uint32_t quotient = quotients[s];
                std::uint32_t remainder = remainders[s];
                const auto value = [&] {
                    return static_cast<std::uint8_t>(
                        quotient + std::uint32_t{quotient < corners[s] && remainder != 0});
                };
                const auto step = [&] {
                    remainder += remainderSteps[s];
                    const bool carries = remainder >= divisor;
                    remainder -= carries ? divisor : 0;
                    quotient += quotientSteps[s] + std::uint32_t{carries};
                };
                out[s] = value();
                step();
                if constexpr (kTwo) {
                    next[s] = value();
                    step();
                }
                quotients[s] = quotient;
                remainders[s] = remainder;
            }
        });
    }

    // Steps U on to this row and divides it, and with kTwo the same for the next row.
    template <bool kTwo>
    void Combine(std::uint8_t* out, std::uint8_t* next) const {
        if constexpr (kCarries) {
            CombineCarried<kTwo>(out, next);
            return;
        }
        const auto value = [=, divide = m_divide, last = m_divide.Divisor() - 1,
                            dividends = Words(kDividends), steps = Words(kSteps),
                            floors = Words(m_above.floors)](std::ptrdiff_t s) {
            const auto quotient = [&](Word dividend) {
                return static_cast<std::uint8_t>(
                    divide(dividend + (dividend < floors[s] ? last : Word{0})));
            };
            Word dividend = dividends[s] + steps[s];
            out[s] = quotient(dividend);
            if constexpr (kTwo) {
                dividend += steps[s];
                next[s] = quotient(dividend);
            }
            dividends[s] = dividend;
        };
        RunVectorised([=, divide = m_divide, last = m_divide.Divisor() - 1,
                       dividends = Words(kDividends), steps = Words(kSteps),
                       floors = Words(m_above.floors),
                       samples = m_samples]<LoopSet kSet>(LoopSetTag<kSet>) {
            std::ptrdiff_t s = 0;
            if constexpr (kUsesBlocks<Word, kSet>) {
                using Block = WordBlocks<kSet>;
                using Words = typename Block::Words;
                const auto quotient = [&](Words dividend, Words floor) {
                    dividend += reinterpret_cast<Words>(dividend < floor) & last;
                    return Block::Quotients(dividend, divide);
                };
                for (; s + 4 * Block::kLanes <= samples; s += 4 * Block::kLanes) {
                    Words quotients[4];
                    Words nextQuotients[4];
                    for (std::ptrdiff_t block = 0; block < 4; ++block) {
                        const std::ptrdiff_t first = s + block * Block::kLanes;
                        const Words step = Block::Load(steps + first);
                        const Words floor = Block::Load(floors + first);
                        Words dividend = Block::Load(dividends + first) + step;
                        quotients[block] = quotient(dividend, floor);
                        if constexpr (kTwo) {
                            dividend += step;
                            nextQuotients[block] = quotient(dividend, floor);
                        }
                        Block::Store(dividends + first, dividend);
                    }
                    Block::StoreBytes(out + s, quotients);
                    if constexpr (kTwo)
                        Block::StoreBytes(next + s, nextQuotients);
                }
            }
            for (; s < samples; ++s)
                value(s);
        });
    }

    const CCA_Dib& m_source;
    Word m_width;
    Word m_height;
    Word m_sourceHeight;
    Divider<Word> m_divide;
    Buffer<Word> m_words;
    Buffer<std::uint8_t> m_bytes;
    Buffer<std::uint32_t> m_carried;
    // With kCarries, the division of the first U of each band, and whether it is made in blocks.
    Divider<std::uint64_t> m_split;
    bool m_splitsInBlocks;
    std::span<const Tap> m_columns;
    std::ptrdiff_t m_samples = 0;
    Row m_above{};
    Row m_below{};
};

template <class Strip>
[[nodiscard]] bool StretchInStrips(Strip strip, CCA_Dib& target, const CCA_Rect& box) {
    const int width = target.GetWidth();
    const int height = target.GetHeight();
    const auto columns = Buffer<Tap>::Allocate(std::min(kStripWidth, width));
    if (!columns || !strip.Reserve(std::min(kStripWidth, width)))
        return false;
    for (int left = 0, count = 0; left < width; left += count) {
        count = std::min(kStripWidth, width - left);
        for (int i = 0; i < count; ++i)
            columns[i] = TapAt(left + i, width, box.left, box.right);
        strip.Start(columns.span().first(count));
        for (int y = 0; y < height;) {
            const Tap row = TapAt(y, height, box.top, box.bottom);
            const bool pair =
                y + 1 < height && TapAt(y + 1, height, box.top, box.bottom).before == row.before;
            strip.Write(target.GetScanline(left, y),
                        pair ? target.GetScanline(left, y + 1) : nullptr, row);
            y += pair ? 2 : 1;
        }
    }
    return true;
}

// Whether an index between two others stands for a colour between theirs.
bool IsGrayRamp(std::span<const Colour> palette) {
    const bool rising = BlueOf(palette.front()) == 0;
    const std::uint32_t alpha = AlphaOf(palette.front());
    for (std::uint32_t index = 0; index < palette.size(); ++index) {
        if (palette[index] != WithAlpha(MakeGray(rising ? index : kChannelMax - index), alpha))
            return false;
    }
    return true;
}

}  // namespace

bool CCA_DibImpl::StretchValues(CCA_Dib& target, const CCA_Rect& box) const {
    // Every U, rounded up or not, lies below 256 W H. Words of 64 bits divide all of them exactly,
    // for W H stays far below 2^40.
    const std::int64_t divisor = std::int64_t{target.GetWidth()} * target.GetHeight();
    const std::int64_t narrowDivisor = std::min(divisor, kMaxNarrowDivisor);
    const Divider<std::uint32_t> narrow(static_cast<std::uint32_t>(narrowDivisor),
                                        std::uint64_t{kChannelMax + 1} * narrowDivisor);
    const Divider<std::uint64_t> wide(divisor, std::uint64_t{kChannelMax + 1} * divisor);
    // Where U is carried, only the divisor of the words' own `Divider` is used.
    const Divider<std::uint32_t> carried(
        static_cast<std::uint32_t>(std::min(divisor, kMaxCarriedDivisor)), 1);
    bool done = false;
    WithPixelType(m_dib.GetFormat(), [&]<class Pixel>(Pixel) {
        if (divisor > 1 && divisor <= kMaxNarrowDivisor && narrow.IsExact()) {
            done = StretchInStrips(
                BilinearStrip<Pixel, std::uint32_t>(m_dib, target, box.Height(), narrow), target,
                box);
        } else if (divisor <= kMaxCarriedDivisor && target.GetWidth() <= kMaxCarriedWidth) {
            done = StretchInStrips(
                BilinearStrip<Pixel, std::uint32_t, true>(m_dib, target, box.Height(), carried),
                target, box);
        } else if (divisor <= kMaxCarriedDivisor) {
            done = StretchInStrips(
                BilinearStrip<Pixel, std::uint64_t, true>(m_dib, target, box.Height(), wide),
                target, box);
        } else {
            done = StretchInStrips(
                BilinearStrip<Pixel, std::uint64_t>(m_dib, target, box.Height(), wide), target,
                box);
        }
    });
    return done;
}

CCA_Dib* CCA_Dib::StretchTo(int width, int height, const CCA_Rect* area) const {
    const CCA_DibImpl impl(*this);
    const std::optional<CCA_Rect> box = impl.GetClipBox(area);
    DibPtr target = box ? impl.CreateAlike(width, height) : nullptr;
    if (!target)
        return nullptr;
    const bool done = m_format == CA_DibFormat_Palette8 && !IsGrayRamp(PaletteOf(*this))
                          ? StretchInStrips(NearestStrip(*this), *target, *box)
                          : impl.StretchValues(*target, *box);
    return done ? target.release() : nullptr;
}
