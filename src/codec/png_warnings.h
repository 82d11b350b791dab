// What the PNG decoder and encoder share in their use of libpng.
#pragma once

#include <png.h>

namespace tessel {

// Drops the warning, which libpng would print.
inline void CA_PngWarningFn(png_structp, png_const_charp) {}

// libpng refuses sides of more than a million pixels unless told otherwise; the bitmap limit is
// what counts.
inline void LiftPngSizeLimits(png_structp png) {
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
}

}  // namespace tessel
