// Halftone regions: a grid of patterns chosen by gray values (ITU-T T.88, 6.6 and 7.4.6).
#pragma once

#include <cstdint>
#include <span>

#include "codec/jbig2/bitmap.h"
#include "codec/jbig2/segments.h"

namespace tessel {

// Decodes what follows a halftone region segment's region information into `region`, which has the
// region's size and is all 0, charging the planes of gray values to `budget`. False for data that
// cannot be decoded, a grid far larger than the region, work beyond the budget, or when memory runs
// out.
bool DecodeHalftoneRegion(std::span<const std::uint8_t> data, const Jbig2Patterns& patterns,
                          Jbig2PixelBudget& budget, Jbig2Bitmap& region);

}  // namespace tessel
