// The layout of a BMP file, which the ICO decoder needs as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_cursor.h"

namespace tessel {

inline constexpr std::uint32_t kBmpFileHeaderSize = 14;
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;
inline constexpr std::uint32_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;
inline constexpr std::uint32_t kBmpPaletteEntrySize = 4;
inline constexpr int kBmpMaxPaletteSize = 256;
inline constexpr std::uint32_t kBmpMaxPaletteBytes = kBmpMaxPaletteSize * kBmpPaletteEntrySize;

enum class BmpCompression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// The information header of Windows, or the start of a longer one.
struct BmpInfoHeader {
    std::uint32_t size = kBmpInfoHeaderSize;
    std::int32_t width = 0;
    std::int32_t height = 0;  // Negative when the top row comes first.
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 0;
    BmpCompression compression = BmpCompression::None;
    std::uint32_t imageSize = 0;
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
};

BmpInfoHeader ReadBmpInfoHeader(ByteCursor& in);
// The short header of OS/2, whose missing fields count as 0.
BmpInfoHeader ReadBmpCoreHeader(ByteCursor& in);

// Writes the file header and the information header, for a file in which `paletteSize` entries and
// then the pixels follow them.
void WriteBmpHeaders(ByteWriter& out, const BmpInfoHeader& info, std::uint32_t paletteSize,
                     std::uint32_t fileSize);

// The bytes of a row, which is padded to a multiple of four.
constexpr std::uint64_t BmpRowSize(std::uint64_t width, unsigned int bitsPerPixel) {
    return (width * bitsPerPixel + 31) / 32 * 4;
}

// Pixel `x` of a 4-bit image, from the byte that holds it.
constexpr std::uint8_t NibbleOf(std::uint8_t byte, std::size_t x) {
    return x % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace tessel
