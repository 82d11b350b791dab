// The font files that the build puts inside the library.
#pragma once

#include <cstdint>

#include "foundation/stream_util.h"

namespace tessel {

// In the order of embedded_fonts.cmake.
enum EmbeddedFont {
    kCourier,
    kCourierBold,
    kCourierBoldOblique,
    kCourierOblique,
    kHelvetica,
    kHelveticaBold,
    kHelveticaBoldOblique,
    kHelveticaOblique,
    kTimesRoman,
    kTimesBold,
    kTimesBoldItalic,
    kTimesItalic,
    kSymbol,
    kZapfDingbats,
    kBuiltinFont,
    kEmbeddedFontCount,
};

// Readers take no constant bytes, but these must not be written.
struct EmbeddedFile {
    std::uint8_t* begin;
    std::uint8_t* end;
};

extern "C" const EmbeddedFile tessel_embedded_fonts[kEmbeddedFontCount];

inline unsigned int SizeOf(EmbeddedFont font) {
    const EmbeddedFile& file = tessel_embedded_fonts[font];
    return static_cast<unsigned int>(file.end - file.begin);
}

// Null when memory runs out.
inline ReaderPtr OpenEmbeddedFont(EmbeddedFont font) {
    return ReaderPtr(ICA_StreamReader::CreateMemoryStreamReader(tessel_embedded_fonts[font].begin,
                                                                SizeOf(font)));
}

}  // namespace tessel
