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

// The page's pixels as they are stored; null on failure.
[[nodiscard]] DibPtr ReadTiffPage(TIFF* tiff);

}  // namespace tessel
