// FreeType's library object, with a check on the memory that a font file can claim.
#pragma once

#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include "foundation/buffer.h"

namespace tessel {

using FreeTypeLibrary = std::unique_ptr<FT_LibraryRec_, Calls<FT_Done_Library>>;

// With all the stock drivers; null on failure.
FreeTypeLibrary NewFreeTypeLibrary();

// FreeType allocates and clears whatever size a web font claims to unpack to, also for one that is
// nested in another format. This is FT_Open_Face(), except that it fails on a claim beyond what
// a file of that size could hold.
FT_Error OpenFaceInProportion(FT_Library library, const FT_Open_Args& source, int index,
                              FT_Face& face);

// The same holds for the size of a PNG image that stands for a glyph. This is FT_Load_Glyph(),
// except that it fails on a claim beyond what any glyph needs.
FT_Error LoadGlyphInProportion(FT_Face face, unsigned int glyph, FT_Int32 flags);

}  // namespace tessel
