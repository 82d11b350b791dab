// The 14 standard PostScript fonts, and the names that documents call them by.
#pragma once

#include <optional>
#include <string_view>

#include <tessel/font_mgr.h>

#include "font/embedded_fonts.h"

namespace tessel {

// Case and white space do not matter.
std::optional<EmbeddedFont> FindStandardFont(std::u16string_view name);
const char* StandardFontName(EmbeddedFont font);
// With a reference for the caller; null on failure.
CCA_FaceCache* OpenStandardFont(CCA_FontMgr& manager, EmbeddedFont font);

}  // namespace tessel
