// Pages whose samples this library turns into colours itself, of any depth and layout.
#pragma once

#include <optional>

#include <tiffio.h>

#include "graphics/dib_util.h"

namespace tessel {

enum class TiffColours { kGray, kRgb, kPalette, kCmyk };
enum class TiffAlpha { kNone, kStraight, kAssociated };

// What the samples of a pixel are and how they lie.
struct TiffSampleLayout {
    TiffColours colours = TiffColours::kGray;
    bool isMinIsWhite = false;
    int bits = 1;
    bool isFloat = false;
    int perPixel = 1;
    bool isPlanar = false;
    TiffAlpha alpha = TiffAlpha::kNone;
    CA_DibFormat format = CA_DibFormat_Bgrx32;
};

// Nothing for a page that is of no kind that the function below reads.
std::optional<TiffSampleLayout> TiffSampleLayoutOf(TIFF* tiff, int bits, int samples,
                                                   int photometric);

// The page's pixels in their stored order; null on failure.
[[nodiscard]] DibPtr ReadTiffSamples(TIFF* tiff, const TiffSampleLayout& layout, CCA_Size size);

// Turns colours that are multiplied by their alpha back into straight ones, in pixels of 4 bytes.
void TiffUnpremultiply(std::uint8_t* pixel, int count);

}  // namespace tessel
