// Font files for the tests, and FreeType itself to check against.
#pragma once

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <tessel/tessel.h>

#include "support/library_test.h"
#include "support/shell.h"

namespace tessel::test {

constexpr char kFontFolder[] = "/usr/share/fonts/truetype";
constexpr char kSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr char kSansBoldItalic[] =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf";
constexpr char kSerif[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr char kChinese[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr char kCff[] = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";

constexpr unsigned short kEnglish = 0x0409;
constexpr CCA_Matrix kTwentyPixels(20, 0, 0, 20, 0, 0);

// A bitmap font of 64 pixels, whose glyph 1, for 'A', is 16 pixels in one row given in hexadecimal.
Bytes BitmapFont(const std::string& family, int depth = 1, const std::string& row = "F0F0");
// A TrueType font whose only character map, of that Windows encoding, takes `code` to `glyph`.
Bytes WithCharacterMap(Bytes font, int encodingId, unsigned int code, unsigned int glyph);
// A TrueType font whose glyph 0 is a PNG image that claims to be 12000 pixels square.
Bytes WithHugeGlyphImage(Bytes font);
Bytes WithUnitsPerEm(Bytes font, std::uint8_t units);
// The font with two extra words, whose order changes neither its size nor its signature.
Bytes WithTail(Bytes font, bool swapped);
Bytes WrappedInEot(Bytes font, std::uint32_t version, bool masked);
// A WOFF file whose only table has four bytes, and claims to unpack to `tableSize`.
Bytes WebFontClaiming(std::size_t tableSize);

int Load(ICA_Font& font, Bytes data);
// A reader that owns a copy of the bytes.
ICA_StreamReader* NewReader(const Bytes& data);
// A block from the memory manager.
unsigned char* NewBlock(const Bytes& data);

// Everything that is printed to the standard error meanwhile; nothing may go to the standard
// output.
std::string ErrorsOf(const std::function<void()>& work);

// A glyph's mask in a form that can be compared; all zero for none.
struct Picture {
    int left = 0;
    int top = 0;
    int width = 0;
    std::vector<Bytes> rows;

    bool operator==(const Picture&) const = default;
};

Picture PictureOf(const CCA_Dib* mask, CCA_Point origin);

template <class Font>
Picture Draw(Font& font, unsigned int glyph, const CCA_Matrix& matrix = kTwentyPixels,
             CA_GlyphBitmapType type = CA_GlyphBitmapType_Gray, int weight = 0, int italic = 0) {
    CCA_Point origin;
    const CCA_Dib* mask = font.GetGlyphBitmap(glyph, &matrix, type, weight, italic, origin);
    return PictureOf(mask, origin);
}

// A face of FreeType's own, at 64 pixels to the em.
class ReferenceFace {
public:
    explicit ReferenceFace(const char* path, int index = 0);
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;
    ~ReferenceFace() { FT_Done_FreeType(m_library); }

    operator FT_Face() const { return m_face; }
    FT_Face operator->() const { return m_face; }

    Picture Draw(unsigned int glyph, const CCA_Matrix& matrix = kTwentyPixels,
                 CA_GlyphBitmapType type = CA_GlyphBitmapType_Gray, int strength = 0,
                 bool slanted = false) const;

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// For a scope, mappers that are created see only the fonts that these shell patterns name, below
// kFontFolder. DejaVu Sans stands in for unknown families, and Liberation Sans for Symbol.
class PrivateFonts {
public:
    explicit PrivateFonts(const std::vector<std::string>& patterns);

    const TempDir& Folder() const { return m_folder; }

private:
    TempDir m_folder;
    ScopedEnvironment m_configuration;
};

}  // namespace tessel::test
