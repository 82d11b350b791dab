// Between the bitmaps' order of colours and the one that most files have.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "graphics/colour.h"
#include "graphics/vectorise.h"

namespace tessel {

// Exchanges the first and third byte of `count` pixels of 3 or 4 bytes.
inline void CA_SwapRgbRow(std::uint8_t* row, int count, int pixelBytes) {
    if (pixelBytes == 3)
        return ForEachIndex(count,
                            [=](std::ptrdiff_t x) { std::swap(row[3 * x], row[3 * x + 2]); });
    // Whole words, which the compiler can take several at a time.
    ForEachIndex(count, [=](std::ptrdiff_t x) {
        Colour pixel;
        std::memcpy(&pixel, row + x * sizeof pixel, sizeof pixel);
        pixel = MakeColour(BlueOf(pixel), GreenOf(pixel), RedOf(pixel), AlphaOf(pixel));
        std::memcpy(row + x * sizeof pixel, &pixel, sizeof pixel);
    });
}

}  // namespace tessel
