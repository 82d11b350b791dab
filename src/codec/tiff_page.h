// The page of a TIFF file that libtiff has as its current directory.
#pragma once

#include <tiffio.h>

#include "graphics/dib_util.h"

namespace tessel {

// Whether the page goes to libtiff's RGBA reader in uncompressed tiles, which that reader takes
// only from a file that is mapped into memory.
bool NeedsMappedFile(TIFF* tiff);

// The page's pixels as they are stored; null on failure.
[[nodiscard]] DibPtr ReadTiffPage(TIFF* tiff);

}  // namespace tessel
