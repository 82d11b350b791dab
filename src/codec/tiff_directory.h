// What libtiff's current directory says of its page, for the readers of every kind of page.
#pragma once

#include <cstdint>

#include <tiffio.h>

#include "graphics/dib_util.h"

namespace tessel {

// The value of a tag of exactly that type, or `absent`.
template <class T>
T TiffField(TIFF* tiff, std::uint32_t tag, T absent = {}) {
    T value{};
    return TIFFGetField(tiff, tag, &value) ? value : absent;
}

// As stored, before the page is turned upright.
CCA_Size TiffPageSize(TIFF* tiff);

// Strips and tiles larger than this are trusted with memory of their size only once libtiff has
// decoded their first row.
inline constexpr std::uint64_t kProbedBlockBytes = 4 << 20;

// Whether libtiff decodes the first row of the strip or tile of `plane` that holds pixel x, y. A
// later read of a whole strip or tile starts afresh; one of single rows would go on from the row
// tried, so a page that is read row by row must be tried apart.
bool DecodesFirstRow(TIFF* tiff, std::uint32_t x, std::uint32_t y, std::uint16_t plane);

// The same through a libtiff of its own over the same file, which leaves `tiff` as it was.
bool DecodesFirstRowApart(TIFF* tiff, std::uint32_t x, std::uint32_t y, std::uint16_t plane);

}  // namespace tessel
