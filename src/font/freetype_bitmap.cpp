/*
 * Turns a bitmap rendered by FreeType into a new mask of one or eight bits per pixel. Rows are
 * taken from top to bottom and copied whole when the depths agree; otherwise each pixel is
 * converted through a coverage from 0 to 255. An empty bitmap, a pixel mode that is no mask or a
 * lack of memory gives null.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "font/freetype_glyph.h"
#include "graphics/dib_util.h"

namespace tessel {
namespace {

constexpr unsigned int kFullCoverage = 255;

// Bits per pixel; 0 for a mode that is no mask.
unsigned int DepthOf(const FT_Bitmap& bitmap) {
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
            return 1;
        case FT_PIXEL_MODE_GRAY2:
            return 2;
        case FT_PIXEL_MODE_GRAY4:
            return 4;
        case FT_PIXEL_MODE_GRAY:
            return CHAR_BIT;
        default:
            return 0;
    }
}

// A negative pitch means that the bottom row comes first.
const std::uint8_t* RowOf(const FT_Bitmap& bitmap, int y) {
    // With 3 rows and a pitch of -4, y = 0 gives row -2 and so offset 8, the last row in memory,
    // while y = 2 gives offset 0.
    const std::int64_t row = bitmap.pitch < 0 ? y - (std::int64_t{bitmap.rows} - 1) : y;
    return bitmap.buffer + row * bitmap.pitch;
}

unsigned int CoverageAt(const std::uint8_t* row, std::size_t x, unsigned int depth) {
    const unsigned int full = (1U << depth) - 1;
    const std::size_t bit = x * depth;
    // The leftmost pixel is in the highest bits. At depth 2, x = 5 starts at bit 10, which is byte
    // 1 shifted right by 4.
    const unsigned int level = row[bit / CHAR_BIT] >> (CHAR_BIT - depth - bit % CHAR_BIT) & full;
    // Stretches the level to the full range: 2 of 3 becomes 170.
    return level * kFullCoverage / full;
}

// `to` is all zero at first.
void ConvertRow(const std::uint8_t* from, unsigned int depth, std::uint8_t* to, bool mono,
                std::size_t width) {
    constexpr unsigned int kFirstPixelBit = 0x80;
    for (std::size_t x = 0; x < width; ++x) {
        // For a mono mask a pixel is set from coverage 128 up: of 16 levels, 8 gives 136 and is
        // set, 7 gives 119 and is not.
        const unsigned int coverage = CoverageAt(from, x, depth);
        if (!mono)
            to[x] = static_cast<std::uint8_t>(coverage);
        else if (coverage > kFullCoverage / 2)
            to[x / CHAR_BIT] |= static_cast<std::uint8_t>(kFirstPixelBit >> x % CHAR_BIT);
    }
}

}  // namespace

std::unique_ptr<CCA_Dib> MaskOf(const FT_Bitmap& bitmap, CA_GlyphBitmapType type) {
    const unsigned int depth = DepthOf(bitmap);
    // Rounded up to whole bytes: 10 pixels at depth 1 need 2. Depth 0 gives 0, so unsupported
    // modes leave with the empty bitmaps below.
    const std::int64_t rowSize = (std::int64_t{bitmap.width} * depth + CHAR_BIT - 1) / CHAR_BIT;
    // A pitch smaller than the row would make the loop read beyond the row's bytes.
    if (rowSize == 0 || bitmap.rows == 0 || !bitmap.buffer ||
        rowSize > std::abs(std::int64_t{bitmap.pitch}))
        return nullptr;

    const bool mono = type == CA_GlyphBitmapType_Mono;
    DibPtr mask =
        MakeDib(bitmap.width, bitmap.rows, mono ? CA_DibFormat_Mask1 : CA_DibFormat_Mask8);
    if (!mask)
        return nullptr;
    const bool sameDepth = mask->GetBPP() == static_cast<int>(depth);
    for (int y = 0; y < mask->GetHeight(); ++y) {
        if (sameDepth)
            std::memcpy(mask->GetScanline(y), RowOf(bitmap, y), RowBytes(*mask));
        else
            ConvertRow(RowOf(bitmap, y), depth, mask->GetScanline(y), mono, bitmap.width);
    }
    return mask;
}

}  // namespace tessel
