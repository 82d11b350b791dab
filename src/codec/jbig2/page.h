// Decoding the pages of a standalone JBIG2 file (ITU-T T.88, annex D).
#pragma once

#include <cstdint>
#include <span>

#include "graphics/dib_util.h"

namespace tessel {

// The page that comes `index`-th in the file, 0 for the first, as a one-bit bitmap in which a set
// bit is black; the bitmap holds the palette white, black. Null for a file that is damaged, or
// exceeds the limits, or has no such page, and when memory runs out.
DibPtr DecodeJbig2Page(std::span<const std::uint8_t> file, std::uint32_t index);

}  // namespace tessel
