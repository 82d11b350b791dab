// Pattern dictionaries: the cells that a halftone region is drawn with (ITU-T T.88, 6.7 and 7.4.5).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codec/jbig2/segments.h"

namespace tessel {

// Decodes a pattern dictionary segment's data, charging its pixels to `budget`. Null for data that
// cannot be decoded, a dictionary beyond the bitmap limit or the budget, or when memory runs out.
std::unique_ptr<Jbig2Patterns> DecodePatternDictionary(std::span<const std::uint8_t> data,
                                                       Jbig2PixelBudget& budget);

}  // namespace tessel
