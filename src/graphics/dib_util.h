// Making and owning bitmaps inside the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <tessel/dib.h>

#include "graphics/colour.h"

namespace tessel {

using DibPtr = std::unique_ptr<CCA_Dib>;

// The most bytes of rows that a bitmap allocates.
inline constexpr std::int64_t kMaxDibBytes = 0x40000000;

// 0 for a value that is no pixel format.
constexpr int BitsPerPixel(CA_DibFormat format) {
    switch (format) {
        case CA_DibFormat_Mask1:
        case CA_DibFormat_Palette1:
            return 1;
        case CA_DibFormat_Mask8:
        case CA_DibFormat_Palette8:
            return 8;
        case CA_DibFormat_Bgr24:
            return 24;
        case CA_DibFormat_Bgrx32:
        case CA_DibFormat_Bgra32:
            return 32;
        default:
            return 0;
    }
}

// The bytes of a row with its padding.
constexpr std::int64_t PitchOf(int width, CA_DibFormat format) {
    return (std::int64_t{width} * BitsPerPixel(format) + 31) / 32 * 4;
}

// The bytes of a row without its padding.
inline std::size_t RowBytes(const CCA_Dib& dib) {
    return static_cast<std::size_t>((std::int64_t{dib.GetWidth()} * dib.GetBPP() + 7) / 8);
}

// Whether it is a bitmap that can serve as a coverage mask, one byte for each pixel.
inline bool HasBytePixels(const CCA_Dib* dib) {
    return dib && dib->GetBuffer() && dib->GetBPP() == 8;
}

// The pixels that the bitmap covers with its top left one at (x, y), as far as coordinates reach.
inline CCA_Rect PlacedAt(int x, int y, const CCA_Dib& dib) {
    CCA_Rect box(0, 0, dib.GetWidth(), dib.GetHeight());
    box.OffsetRect(x, y);
    return box;
}

// Whether such a bitmap is valid and within the limit. Takes sizes as they come from a file.
[[nodiscard]] bool FitsDibLimit(std::int64_t width, std::int64_t height, CA_DibFormat format);

// A bitmap filled with zeros; null unless it fits the limit and there is memory for it.
[[nodiscard]] DibPtr MakeDib(std::int64_t width, std::int64_t height, CA_DibFormat format);

// The same without the pass that clears the pixels: only the rows' padding is zero. Every pixel
// must be written before anyone else sees the bitmap, or stale memory leaks into the picture.
[[nodiscard]] DibPtr MakeDibForOverwrite(std::int64_t width, std::int64_t height,
                                         CA_DibFormat format);

// The entries that the bitmap's indices stand for, held or implicit; none above 8 bits per pixel.
std::span<const Colour> PaletteOf(const CCA_Dib& dib);

// Makes the bitmap hold a palette that begins with `entries` and is otherwise as it was; false
// when memory runs out.
[[nodiscard]] bool HoldPalette(CCA_Dib& dib, std::span<const Colour> entries = {});

}  // namespace tessel
