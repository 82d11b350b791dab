// What the PNG decoder and encoder do with libpng's warnings.
#pragma once

#include <png.h>

namespace tessel {

// Drops the warning, which libpng would print.
inline void CA_PngWarningFn(png_structp, png_const_charp) {}

}  // namespace tessel
