// The run-length coding of BMP files.
#pragma once

#include <optional>

#include <tessel/dib.h>
#include <tessel/stream.h>

#include "codec/bmp_format.h"

namespace tessel {

// Fills an 8-bit bitmap from the bottom row up, and leaves the reader behind the last byte used.
// Data that ends early leaves the rest as it is; only an RLE8 literal that is cut short fails.
// Gives how many rows, counted from the bottom, may have been written.
[[nodiscard]] std::optional<int> DecodeBmpRuns(ICA_StreamReader& reader, BmpCompression compression,
                                               CCA_Dib& dib);

}  // namespace tessel
