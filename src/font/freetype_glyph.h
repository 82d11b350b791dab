// From FreeType's forms of a glyph to the library's.
#pragma once

#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <tessel/font_engine.h>

namespace tessel {

constexpr int kOutlineUnitsPerPixel = 64;

// An outline of the nominal size as a path in ems with y downwards; null when memory runs out.
std::unique_ptr<CCA_Path> PathOf(FT_Outline& outline);

// A bitmap that is embedded in a font comes in its own depth, whatever was asked for, and is
// converted. Null for an empty or coloured bitmap, and when memory runs out.
std::unique_ptr<CCA_Dib> MaskOf(const FT_Bitmap& bitmap, CA_GlyphBitmapType type);

}  // namespace tessel
