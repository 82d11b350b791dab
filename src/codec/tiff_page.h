// The page of a TIFF file that libtiff has as its current directory.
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

// Whether libtiff decodes the first row of the strip or tile of `plane` that holds pixel x, y.
bool DecodesFirstRow(TIFF* tiff, std::uint32_t x, std::uint32_t y, std::uint16_t plane);

// Whether the page goes to libtiff's RGBA reader in uncompressed tiles, which that reader takes
// only from a file that is mapped into memory.
bool NeedsMappedFile(TIFF* tiff);

// The page's pixels as they are stored; null on failure.
[[nodiscard]] DibPtr ReadTiffPage(TIFF* tiff);

}  // namespace tessel
