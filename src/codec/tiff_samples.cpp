/*
 * Turns the decoded samples of a TIFF page into 4-byte pixels without libtiff's RGBA reader.
 * TiffSampleLayoutOf judges from the tags whether a page can go this way, and ReadTiffSamples then
 * reads it by the layout that this gives. BlocksOf checks the sizes that libtiff reports, after
 * which rows, strips or tiles are decoded into one buffer a plane. Each row of a block becomes a
 * set of SampleRuns for a PixelMaker, which must be prepared before its first row. It takes a
 * short cut for common layouts, or else brings each channel to 8 bits in a lane and composes the
 * lanes.
 */
#include "codec/tiff_samples.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "codec/tiff_directory.h"
#include "foundation/buffer.h"
#include "foundation/checked.h"
#include "graphics/colour.h"
#include "graphics/vectorise.h"

namespace tessel {
namespace {

// WholeSamples copies a sample into the low bytes of a zeroed integer and PackedSamples swaps the
// bytes of a word, and both give right values only on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "libtiff hands over samples of whole bytes in the host's byte order");

constexpr int kMaxLevel = 255;
// Up to this depth levels come from a table, of 65536 entries at most. Deeper samples are worked
// out one by one.
constexpr int kMaxTableBits = 16;
// Samples travel as 32-bit integers, so nothing deeper fits.
constexpr int kMaxSampleBits = 32;
// Colours and alpha.
constexpr int kMaxChannels = 5;
constexpr int kCmykInks = 4;
// Packed samples are taken from words of 8 bytes, which may reach past the last one.
constexpr std::size_t kReadAhead = 8;

// Alpha is not counted, and a palette index counts as one colour.
constexpr int ColourCount(TiffColours colours) {
    switch (colours) {
        case TiffColours::kRgb:
            return 3;
        case TiffColours::kCmyk:
            return kCmykInks;
        case TiffColours::kGray:
        case TiffColours::kPalette:
            break;
    }
    return 1;
}

// Counts the channels that are used, not those stored: RGB with alpha and two further samples
// gives 4, and the stride between pixels skips the rest. CMYK with alpha reaches the limit of 5.
int ChannelCount(const TiffSampleLayout& layout) {
    return ColourCount(layout.colours) + (layout.alpha != TiffAlpha::kNone ? 1 : 0);
}

// The kind of the first extra sample, which is the only one that may be alpha.
int FirstExtraKind(TIFF* tiff) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count > 0 && kinds)
        return kinds[0];
    return EXTRASAMPLE_UNSPECIFIED;
}

// Any other kind means no alpha here; TiffSampleLayoutOf makes the exception for an unspecified
// fourth sample of RGB.
TiffAlpha AlphaOfExtraKind(int kind) {
    switch (kind) {
        case EXTRASAMPLE_ASSOCALPHA:
            return TiffAlpha::kAssociated;
        case EXTRASAMPLE_UNASSALPHA:
            return TiffAlpha::kStraight;
        default:
            return TiffAlpha::kNone;
    }
}

// Where the samples of one channel lie in one row of a strip or tile.
struct SampleRun {
    const std::uint8_t* row;
    // Both distances are in bits. In interleaved RGBA of 16 bits, blue starts at bit 32 and recurs
    // every 64; in a plane of its own it starts at 0 and recurs every 16.
    std::uint64_t firstBit;
    std::uint64_t strideBits;
};

// Depths of whole bytes come in the host's byte order, once libtiff has read them.
template <int Bytes>
auto WholeSamples(const SampleRun& run) {
    return [row = run.row + run.firstBit / CHAR_BIT,
            stride = run.strideBits / CHAR_BIT](std::ptrdiff_t x) {
        std::uint32_t value = 0;
        // Samples of 3 bytes leave the top byte zero. The copy also copes with samples that are
        // not aligned in the row.
        std::memcpy(&value, row + x * stride, Bytes);
        return value;
    };
}

// Other depths are packed from the most significant bit on.
auto PackedSamples(const SampleRun& run, int bits) {
    // With samples of 12 bits side by side, sample 1 starts at bit 12: the word is loaded from
    // byte 1, shifted left by 4 to drop the end of sample 0, then right by 52 to leave 12 bits. A
    // shift of at most 7 and a depth of at most 32 fit the 64-bit word. The depth must be at least
    // 1, as a shift by 64 is undefined.
    return [=](std::ptrdiff_t x) {
        const std::uint64_t bit = run.firstBit + x * run.strideBits;
        std::uint64_t word = 0;
        std::memcpy(&word, run.row + bit / CHAR_BIT, sizeof word);
        word = __builtin_bswap64(word) << (bit % CHAR_BIT);
        return static_cast<std::uint32_t>(word >> (64 - bits));
    };
}

// Scales 0..max to 0..255, rounding to the nearest. At 10 bits, 512 gives (130560 + 511) / 1023 =
// 128, where plain division would give 127. The product needs 64 bits once samples are 32 bits
// deep.
std::uint8_t RoundedLevel(std::uint64_t value, int bits) {
    const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
    return static_cast<std::uint8_t>((value * kMaxLevel + max / 2) / max);
}

// Floats run from 0 to 1; whatever lies outside is held to the nearer end, and NaN is 0.
std::uint8_t FloatLevel(std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    // Written as a negation because every comparison with NaN is false, so NaN takes this branch
    // too.
    if (!(value > 0))
        return 0;
    return value >= 1 ? kMaxLevel : static_cast<std::uint8_t>(std::lround(value * kMaxLevel));
}

// Turns the samples of a row into pixels of 4 bytes, B, G, R and alpha.
class PixelMaker {
public:
    explicit PixelMaker(const TiffSampleLayout& layout) : m_layout(layout) {}

    // Must succeed before MakeRow is called, and `width` is the longest row that MakeRow may then
    // be given. False means that memory ran out or that a palette page has no colour map.
    [[nodiscard]] bool Prepare(TIFF* tiff, int width) {
        const int bits = m_layout.bits;
        // For floats and deeper samples both tables stay empty, which tells Unpack to compute each
        // level.
        if (!m_layout.isFloat && bits <= kMaxTableBits) {
            const int count = 1 << bits;
            m_levels = Buffer<std::uint8_t>::Allocate(count);
            m_alphaLevels = Buffer<std::uint8_t>::Allocate(count);
            if (!m_levels || !m_alphaLevels)
                return false;
            // libtiff has always given 16-bit gray its upper byte, and pictures rely on that.
            const bool isUpperByte = m_layout.colours == TiffColours::kGray && bits == 16;
            for (int value = 0; value < count; ++value) {
                const std::uint8_t level = RoundedLevel(value, bits);
                // Alpha has its own table because it is neither reversed nor cut to its upper
                // byte. For 16-bit gray, the value 255 gives level 0 in m_levels but 1 here.
                m_alphaLevels[value] = level;
                m_levels[value] = isUpperByte ? static_cast<std::uint8_t>(value >> 8) : level;
                if (m_layout.isMinIsWhite)
                    m_levels[value] = kMaxLevel - m_levels[value];
            }
        }
        if (m_layout.colours == TiffColours::kPalette && !ReadPalette(tiff))
            return false;
        // The table of byte colours is built from m_levels or m_palette, so both steps above must
        // come first.
        if (IsPackedSingleSample() && !MakeByteColours())
            return false;
        // Lanes are set aside for the greatest number of channels, whatever the layout uses.
        m_lanes = Buffer<std::uint8_t>::Allocate(static_cast<std::size_t>(kMaxChannels) * width);
        m_opaque = Buffer<std::uint8_t>::Allocate(width);
        if (!m_lanes || !m_opaque)
            return false;
        // Serves as the alpha lane of pages that have none, so Compose needs no case for them.
        std::memset(m_opaque.data(), kMaxLevel, m_opaque.size());
        m_width = width;
        return true;
    }

    // `runs` holds one run for each colour, then one for alpha if there is one.
    void MakeRow(std::span<const SampleRun> runs, int count, std::uint8_t* out) {
        if (IsPlainRgb(3))
            return MakePlainRgbRow<3>(runs[0].row, count, out);
        if (IsPlainRgb(4))
            return MakePlainRgbRow<4>(runs[0].row, count, out);
        // The table exists only if Prepare found one packed sample a pixel. Such a row has a
        // single run that starts at bit 0, so its address is enough.
        if (m_byteColours)
            return MakePackedRow(runs[0].row, count, out);
        std::array<const std::uint8_t*, kMaxChannels> lanes = {};
        const int colours = ColourCount(m_layout.colours);
        // The colours of a palette page go straight to `out` and its lanes stay null. Compose then
        // only puts in the alpha, so it has to run after this.
        if (m_layout.colours == TiffColours::kPalette) {
            LookUpColours(runs[0], count, out);
        } else {
            for (int channel = 0; channel < colours; ++channel)
                lanes[channel] = Unpack(runs[channel], count, channel, m_levels);
        }
        // The run after the colours is alpha, and it gets the lane after theirs.
        const std::uint8_t* alpha = m_layout.alpha == TiffAlpha::kNone
                                        ? m_opaque.data()
                                        : Unpack(runs[colours], count, colours, m_alphaLevels);
        Compose(lanes, alpha, count, out);
        if (m_layout.alpha == TiffAlpha::kAssociated)
            TiffUnpremultiply(out, count);
    }

private:
    // Bytes of R, G, B and perhaps alpha side by side, the commonest page, go straight to pixels.
    bool IsPlainRgb(int perPixel) const {
        // Pages of five or more samples fail this test and take the general road.
        return m_layout.colours == TiffColours::kRgb && m_layout.bits == 8 && !m_layout.isPlanar &&
               m_layout.perPixel == perPixel;
    }

    template <int PerPixel>
    void MakePlainRgbRow(const std::uint8_t* row, int count, std::uint8_t* out) const {
        // A fourth sample that is not alpha is passed over and the pixel made opaque. With 3
        // samples a pixel, sample[3] is never read, as it would belong to the next pixel.
        const bool hasAlpha = m_layout.alpha != TiffAlpha::kNone;
        ForEachIndex(count, [=](std::ptrdiff_t x) {
            const std::uint8_t* sample = row + x * PerPixel;
            const Colour pixel = MakeColour(sample[0], sample[1], sample[2],
                                            PerPixel == 4 && hasAlpha ? sample[3] : kMaxLevel);
            std::memcpy(out + x * sizeof pixel, &pixel, sizeof pixel);
        });
        if (m_layout.alpha == TiffAlpha::kAssociated)
            TiffUnpremultiply(out, count);
    }

    // Pixels of 2 or 4 bits that are one sample each, several to a byte, go through a table of the
    // colours that each byte holds.
    bool IsPackedSingleSample() const {
        // One sample a pixel also means that there is no alpha to look after.
        return (m_layout.bits == 2 || m_layout.bits == 4) && m_layout.perPixel == 1 &&
               (m_layout.colours == TiffColours::kGray ||
                m_layout.colours == TiffColours::kPalette);
    }

    bool MakeByteColours() {
        const int bits = m_layout.bits;
        const int perByte = CHAR_BIT / bits;
        // Each byte value has perByte colours in a row: 512 entries in all at 4 bits, 1024 at 2
        // bits.
        m_byteColours = Buffer<Colour>::Allocate(256 * perByte);
        if (!m_byteColours)
            return false;
        for (int byte = 0; byte < 256; ++byte) {
            for (int i = 0; i < perByte; ++i) {
                // The leftmost pixel is in the highest bits. At 4 bits, 0xA3 gives 10 and then 3;
                // at 2 bits, 0xB4 gives 2, 3, 1, 0.
                const int value = byte >> (CHAR_BIT - bits * (i + 1)) & ((1 << bits) - 1);
                m_byteColours[byte * perByte + i] = m_layout.colours == TiffColours::kPalette
                                                        ? m_palette[value]
                                                        : MakeGray(m_levels[value]);
            }
        }
        return true;
    }

    void MakePackedRow(const std::uint8_t* row, int count, std::uint8_t* out) const {
        const int perByte = CHAR_BIT / m_layout.bits;
        const Colour* colours = m_byteColours.data();
        const int whole = count / perByte;
        // perByte is 2 or 4 here, and each branch copies a number of bytes fixed at compile time.
        if (perByte == 2) {
            ForEachIndex(whole, [=](std::ptrdiff_t i) {
                std::memcpy(out + i * 2 * sizeof(Colour), &colours[row[i] * 2], 2 * sizeof(Colour));
            });
        } else {
            ForEachIndex(whole, [=](std::ptrdiff_t i) {
                std::memcpy(out + i * 4 * sizeof(Colour), &colours[row[i] * 4], 4 * sizeof(Colour));
            });
        }
        // The last byte may be used in part: 7 pixels of 2 bits are one whole byte and the first 3
        // colours of the next. The byte is read only if some pixel needs it, so a row that ends
        // evenly is not overrun.
        const int rest = count - whole * perByte;
        if (rest > 0)
            std::memcpy(out + static_cast<std::size_t>(whole) * perByte * sizeof(Colour),
                        &colours[row[whole] * perByte], rest * sizeof(Colour));
    }

    // The map is 8-bit when no value reaches 256; otherwise its upper bytes count, as libtiff's
    // own reader has always taken them.
    bool ReadPalette(TIFF* tiff) {
        // The three arrays belong to libtiff and are only read here.
        std::array<const std::uint16_t*, 3> map = {};
        auto& [red, green, blue] = map;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
            return false;
        // The map has one entry for each value a sample can take, which is why a lookup by sample
        // needs no range check.
        const int count = 1 << m_layout.bits;
        // One value above 255 in any channel makes the whole map wide: 0x1200 then counts as 0x12,
        // and a 200 in the same map as 0.
        const bool isWide = std::any_of(map.begin(), map.end(), [=](const std::uint16_t* channel) {
            return *std::max_element(channel, channel + count) > kMaxLevel;
        });
        const int shift = isWide ? 8 : 0;
        m_palette = Buffer<Colour>::Allocate(count);
        if (!m_palette)
            return false;
        for (int i = 0; i < count; ++i)
            m_palette[i] = MakeColour(red[i] >> shift, green[i] >> shift, blue[i] >> shift);
        return true;
    }

    template <class Sample, class Level>
    static void UnpackWith(int count, Sample sample, Level level, std::uint8_t* lane) {
        ForEachIndex(count, [=](std::ptrdiff_t x) { lane[x] = level(sample(x)); });
    }

    // The depth is chosen once a row, outside the loop over pixels, and each case gets a loop of
    // its own for its way of fetching samples.
    template <class Level>
    void UnpackAny(const SampleRun& run, int count, Level level, std::uint8_t* lane) const {
        switch (m_layout.bits) {
            case 8:
                return UnpackWith(count, WholeSamples<1>(run), level, lane);
            case 16:
                return UnpackWith(count, WholeSamples<2>(run), level, lane);
            case 24:
                return UnpackWith(count, WholeSamples<3>(run), level, lane);
            case kMaxSampleBits:
                return UnpackWith(count, WholeSamples<4>(run), level, lane);
            default:
                return UnpackWith(count, PackedSamples(run, m_layout.bits), level, lane);
        }
    }

    // The 8-bit levels of a channel's samples, in a lane of their own.
    const std::uint8_t* Unpack(const SampleRun& run, int count, int channel,
                               const Buffer<std::uint8_t>& table) {
        // Lanes lie m_width apart, so `count` must not exceed the width given to Prepare or one
        // channel would run into the next.
        std::uint8_t* lane = &m_lanes[static_cast<std::size_t>(channel) * m_width];
        const int bits = m_layout.bits;
        // Colour and alpha are told apart by the address of the table, since for deep samples both
        // tables are empty. Alpha is never reversed.
        const bool isReversed = m_layout.isMinIsWhite && &table == &m_levels;
        if (table) {
            UnpackAny(
                run, count, [levels = table.data()](std::uint32_t v) { return levels[v]; }, lane);
        } else if (m_layout.isFloat) {
            // Float layouts are held to 32 bits, so what FloatLevel gets is the whole bit pattern
            // of one float.
            UnpackAny(run, count, FloatLevel, lane);
        } else {
            UnpackAny(
                run, count, [=](std::uint32_t v) { return RoundedLevel(v, bits); }, lane);
        }
        // Prepare has already reversed the table's levels, and doing it again would undo that.
        // Only computed levels are turned here.
        if (isReversed && !table)
            ForEachIndex(count, [=](std::ptrdiff_t x) { lane[x] = kMaxLevel - lane[x]; });
        return lane;
    }

    // A sample of n bits is below 1 << n, the number of entries in m_palette. Palette depths end
    // at 16, so the deeper whole-byte cases of UnpackAny are not needed.
    void LookUpColours(const SampleRun& run, int count, std::uint8_t* out) const {
        const auto store = [out, palette = m_palette.data()](auto sample) {
            return [=](std::ptrdiff_t x) {
                std::memcpy(out + x * sizeof(Colour), &palette[sample(x)], sizeof(Colour));
            };
        };
        switch (m_layout.bits) {
            case 8:
                return ForEachIndex(count, store(WholeSamples<1>(run)));
            case kMaxTableBits:
                return ForEachIndex(count, store(WholeSamples<2>(run)));
            default:
                return ForEachIndex(count, store(PackedSamples(run, m_layout.bits)));
        }
    }

    // Lanes that a colour model does not use are null. They are captured with the others but not
    // read.
    void Compose(const std::array<const std::uint8_t*, kMaxChannels>& lanes,
                 const std::uint8_t* alpha, int count, std::uint8_t* out) const {
        const auto store = [out](auto colour) {
            return [=](std::ptrdiff_t x) {
                const Colour pixel = colour(x);
                std::memcpy(out + x * sizeof pixel, &pixel, sizeof pixel);
            };
        };
        const std::uint8_t* first = lanes[0];
        const std::uint8_t* second = lanes[1];
        const std::uint8_t* third = lanes[2];
        const std::uint8_t* fourth = lanes[3];
        switch (m_layout.colours) {
            case TiffColours::kGray:
                return ForEachIndex(count, store([=](std::ptrdiff_t x) {
                                        return MakeColour(first[x], first[x], first[x], alpha[x]);
                                    }));
            case TiffColours::kRgb:
                return ForEachIndex(count, store([=](std::ptrdiff_t x) {
                                        return MakeColour(first[x], second[x], third[x], alpha[x]);
                                    }));
            case TiffColours::kCmyk:
                // As libtiff's own reader converts inks, with no colour management.
                return ForEachIndex(count, store([=](std::ptrdiff_t x) {
                                        // Ink levels run from 0 for none to 255 for full, and
                                        // black dims all three colours alike. With cyan 100 and
                                        // black 55, white is 200 and red is 200 * 155 / 255 = 121,
                                        // rounded down.
                                        const std::uint32_t white = kMaxLevel - fourth[x];
                                        return MakeColour(
                                            white * (kMaxLevel - first[x]) / kMaxLevel,
                                            white * (kMaxLevel - second[x]) / kMaxLevel,
                                            white * (kMaxLevel - third[x]) / kMaxLevel, alpha[x]);
                                    }));
            case TiffColours::kPalette:
                // LookUpColours has already written these pixels, so only the alpha byte of each
                // is replaced.
                return ForEachIndex(count, [=](std::ptrdiff_t x) {
                    out[x * sizeof(Colour) + kAlphaShift / CHAR_BIT] = alpha[x];
                });
        }
    }

    TiffSampleLayout m_layout;
    // Empty for floats and for more than 16 bits.
    Buffer<std::uint8_t> m_levels;
    Buffer<std::uint8_t> m_alphaLevels;
    Buffer<Colour> m_palette;
    // Whether this is filled is what sends MakeRow to MakePackedRow.
    Buffer<Colour> m_byteColours;
    Buffer<std::uint8_t> m_lanes;
    Buffer<std::uint8_t> m_opaque;
    // The distance between lanes as well as the longest row.
    int m_width = 0;
};

// The strips or tiles of a page, each taken as a block of rows. Strips of all samples side by side
// are read row by row, since samples that this library does not use may make them very large.
struct Blocks {
    // A block read by row is one row high, and its `bytes` are those of a single row. Otherwise
    // width and height are those of the tile, or of the page and its strip.
    bool isTiled;
    bool isByRow;
    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t rowBytes;
    std::uint64_t bytes;
};

// Nothing is returned unless a block has room for all that its rows will be read for, so the loops
// in ReadTiffSamples can go by these numbers without further checks.
std::optional<Blocks> BlocksOf(TIFF* tiff, const TiffSampleLayout& layout, CCA_Size size) {
    Blocks blocks = {};
    blocks.isTiled = TIFFIsTiled(tiff);
    if (blocks.isTiled) {
        blocks.width = TiffField<std::uint32_t>(tiff, TIFFTAG_TILEWIDTH);
        blocks.height = TiffField<std::uint32_t>(tiff, TIFFTAG_TILELENGTH);
        blocks.rowBytes = TIFFTileRowSize64(tiff);
        blocks.bytes = TIFFTileSize64(tiff);
    } else {
        std::uint32_t rows = 0;
        // A file without this tag gets libtiff's default, a number far above any real height,
        // hence the limit to the page's height below.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        // Separate planes are read a strip at a time, since fetching one row from each in turn
        // would make libtiff change strips at every read.
        blocks.isByRow = !layout.isPlanar;
        blocks.width = size.width;
        blocks.height = blocks.isByRow ? 1 : std::min<std::uint32_t>(rows, size.height);
        blocks.rowBytes = TIFFScanlineSize64(tiff);
        blocks.bytes = blocks.isByRow ? blocks.rowBytes : TIFFStripSize64(tiff);
    }
    const auto needed = CheckedMul<std::uint64_t>(blocks.rowBytes, blocks.height);
    const int perRow = layout.isPlanar ? 1 : layout.perPixel;
    // The product of rows is checked for overflow before it is compared. The last test sees that a
    // row holds all its samples: 100 pixels of three 8-bit samples need 300 bytes, or 100 in a
    // plane of its own.
    if (blocks.width == 0 || blocks.height == 0 || !needed || *needed == 0 ||
        blocks.bytes < *needed || blocks.bytes > kMaxDibBytes ||
        blocks.rowBytes * CHAR_BIT < std::uint64_t{blocks.width} * perRow * layout.bits)
        return std::nullopt;
    return blocks;
}

}  // namespace

// Takes pixels of 4 bytes with alpha last; the order of the three colours does not matter.
void TiffUnpremultiply(std::uint8_t* pixel, int count) {
    for (int x = 0; x < count; ++x, pixel += 4) {
        const int alpha = pixel[3];
        // Alpha 0 leaves no colour to recover and would divide by zero, and full alpha changes
        // nothing.
        if (alpha == 0 || alpha == kMaxLevel)
            continue;
        // Colour 64 under alpha 128 gives (16320 + 64) / 128 = 128. A colour greater than its
        // alpha, which proper data do not have, is capped at 255.
        for (std::uint8_t& colour : std::span(pixel, 3))
            colour = std::min((colour * kMaxLevel + alpha / 2) / alpha, kMaxLevel);
    }
}

// Without a layout, KindOf sends the page to libtiff's RGBA reader, so a refusal here does not
// mean that the page cannot be read.
std::optional<TiffSampleLayout> TiffSampleLayoutOf(TIFF* tiff, int bits, int samples,
                                                   int photometric) {
    TiffSampleLayout layout;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            layout.colours = TiffColours::kGray;
            layout.isMinIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
            break;
        case PHOTOMETRIC_RGB:
            layout.colours = TiffColours::kRgb;
            break;
        case PHOTOMETRIC_PALETTE:
            layout.colours = TiffColours::kPalette;
            break;
        case PHOTOMETRIC_SEPARATED:
            // A missing tag counts as CMYK; other ink sets are refused because Compose knows only
            // these four inks.
            if (TiffField<std::uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK)
                return std::nullopt;
            layout.colours = TiffColours::kCmyk;
            break;
        default:
            return std::nullopt;
    }
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    layout.bits = bits;
    layout.isFloat = format == SAMPLEFORMAT_IEEEFP;
    layout.perPixel = samples;
    layout.isPlanar = planar == PLANARCONFIG_SEPARATE;
    const int colours = ColourCount(layout.colours);
    // These limits uphold what PixelMaker relies on: samples fit 32 bits, floats have exactly 32,
    // each colour has a sample of its own, and a palette has at most 65536 entries.
    if (bits < 1 || bits > kMaxSampleBits || (layout.isFloat && bits != kMaxSampleBits) ||
        samples < colours || (planar != PLANARCONFIG_CONTIG && !layout.isPlanar) ||
        (layout.colours == TiffColours::kPalette && (layout.isFloat || bits > kMaxTableBits)))
        return std::nullopt;
    if (samples > colours) {
        const int kind = FirstExtraKind(tiff);
        layout.alpha = AlphaOfExtraKind(kind);
        // libtiff has always taken a fourth sample of RGB as alpha, whatever it is called.
        if (layout.colours == TiffColours::kRgb && kind == EXTRASAMPLE_UNSPECIFIED)
            layout.alpha = TiffAlpha::kStraight;
    }
    // Four or more samples get the format with alpha even if none is alpha, as in plain CMYK,
    // whose pixels are then all opaque. ReadColour goes by the number of samples in the same way.
    layout.format = samples >= 4 || layout.alpha != TiffAlpha::kNone ? CA_DibFormat_Bgra32
                                                                     : CA_DibFormat_Bgrx32;
    return layout;
}

// Any block that fails to decode gives null, and the rows already made are dropped with the
// bitmap.
DibPtr ReadTiffSamples(TIFF* tiff, const TiffSampleLayout& layout, CCA_Size size) {
    const std::optional<Blocks> blocks = BlocksOf(tiff, layout, size);
    if (!blocks)
        return nullptr;
    const int channels = ChannelCount(layout);
    // Planes past the channels in use are never read.
    const int planes = layout.isPlanar ? channels : 1;
    const int perRow = layout.isPlanar ? 1 : layout.perPixel;

    // The buffers are cleared once, since a truncated block may leave some of its bytes as they
    // were; a large strip or tile must first show that it begins with data.
    if (!blocks->isByRow && blocks->bytes > kProbedBlockBytes && !DecodesFirstRow(tiff, 0, 0, 0))
        return nullptr;
    std::array<Buffer<std::uint8_t>, kMaxChannels> buffers;
    for (int plane = 0; plane < planes; ++plane) {
        // The extra bytes let PackedSamples load a full word at the last sample of a block.
        buffers[plane] = Buffer<std::uint8_t>::Zeroed(blocks->bytes + kReadAhead);
        if (!buffers[plane])
            return nullptr;
    }
    // A tile may be wider than the page, and its overhang is not turned into pixels. The lanes
    // then need only the page's width.
    const int blockWidth = static_cast<int>(std::min<std::uint32_t>(blocks->width, size.width));
    PixelMaker maker(layout);
    if (!maker.Prepare(tiff, blockWidth))
        return nullptr;

    const auto tmBytes = static_cast<tmsize_t>(blocks->bytes);
    const auto readBlock = [&](int left, int top, int plane) {
        std::uint8_t* block = buffers[plane].data();
        // Here a block is one row, so `top` is the row number. All samples lie side by side, so
        // the plane is 0.
        if (blocks->isByRow)
            return TIFFReadScanline(tiff, block, top, 0) >= 0;
        if (blocks->isTiled)
            return TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, plane), block,
                                       tmBytes) >= 0;
        return TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, plane), block, tmBytes) >= 0;
    };
    // The bitmap waits for the first block, so that a page that has none costs little.
    DibPtr dib;
    std::array<SampleRun, kMaxChannels> runs = {};
    for (int top = 0; top < size.height; top += static_cast<int>(blocks->height)) {
        const int rows = std::min<int>(blocks->height, size.height - top);
        for (int left = 0; left < size.width; left += blockWidth) {
            // Every plane of the block must be decoded before its first row is made, since a pixel
            // takes one sample from each.
            for (int plane = 0; plane < planes; ++plane) {
                if (!readBlock(left, top, plane))
                    return nullptr;
            }
            if (!dib && !(dib = MakeDibForOverwrite(size.width, size.height, layout.format)))
                return nullptr;
            // With a page of 100 pixels and tiles of 32, the fourth tile gives 4 columns.
            const int columns = std::min(blockWidth, size.width - left);
            for (int y = 0; y < rows; ++y) {
                const std::uint64_t offset = y * blocks->rowBytes;
                for (int channel = 0; channel < channels; ++channel) {
                    // In separate planes each channel starts its own buffer. Side by side they
                    // share the first: in 8-bit CMYK with alpha, black starts at bit 24 and recurs
                    // every 40.
                    runs[channel] =
                        layout.isPlanar
                            ? SampleRun{buffers[channel].data() + offset, 0,
                                        static_cast<std::uint64_t>(layout.bits)}
                            : SampleRun{buffers[0].data() + offset,
                                        static_cast<std::uint64_t>(channel) * layout.bits,
                                        static_cast<std::uint64_t>(perRow) * layout.bits};
                }
                // The bitmap was not cleared, but the blocks cover the whole page and MakeRow
                // writes all 4 bytes of each pixel.
                maker.MakeRow(std::span(runs).first(channels), columns,
                              dib->GetScanline(left, top + y));
            }
        }
    }
    return dib;
}

}  // namespace tessel
