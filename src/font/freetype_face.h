// One open FreeType face. Its answers are those that ICA_FontEngine describes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <tessel/font_engine.h>

#include "foundation/buffer.h"

namespace tessel {

// Faces of one FreeType library must not be opened or destroyed at the same time.
class FreeTypeFace : public CCA_Object {
public:
    // The bytes, or the reader, must outlive the face.
    [[nodiscard]] bool Open(FT_Library library, std::span<const std::uint8_t> bytes, int index);
    [[nodiscard]] bool Open(FT_Library library, ICA_StreamReader& reader, int index);

    CCA_String PostscriptName() { return FT_Get_Postscript_Name(m_face.get()); }
    CCA_String FamilyName() const { return m_face->family_name; }
    CCA_String StyleName() const { return m_face->style_name; }
    CCA_WString FullName(unsigned short languageId);
    int BoldFlag() const { return static_cast<int>(m_face->style_flags & FT_STYLE_FLAG_BOLD); }
    int ItalicFlag() const { return static_cast<int>(m_face->style_flags & FT_STYLE_FLAG_ITALIC); }
    CCA_Rect Box() const;
    int Ascent() const { return Scaled(m_face->ascender); }
    int Descent() const { return Scaled(m_face->descender); }
    CA_FontEncodingType Encoding() const;

    unsigned int GlyphOf(unsigned int code);
    int GlyphWidth(int glyph) { return Scaled(MetricsOf(glyph).horiAdvance); }
    int GlyphHeight(int glyph) { return Scaled(MetricsOf(glyph).vertAdvance); }
    CCA_Rect GlyphBox(int glyph);
    _CA_GlyphData GlyphData(int glyph);
    std::unique_ptr<CCA_Path> GlyphPath(unsigned int glyph, int weight, int italic);
    std::unique_ptr<CCA_Dib> GlyphBitmap(unsigned int glyph, const CCA_Matrix& matrix,
                                         CA_GlyphBitmapType type, int weight, int italic,
                                         CCA_Point& origin);

private:
    static unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                                    unsigned long count);

    bool Open(FT_Library library, const FT_Open_Args& source, int index);
    int Scaled(FT_Pos fontUnits) const;
    bool Load(unsigned int glyph, FT_Int32 flags);
    bool LoadUnscaled(int glyph);
    FT_Glyph_Metrics MetricsOf(int glyph);
    bool LoadStyled(unsigned int glyph, FT_Int32 flags, int weight, int italic);

    ICA_StreamReader* m_reader = nullptr;
    bool m_readFailed = false;
    FT_StreamRec m_stream{};
    Buffer<std::uint8_t> m_content;  // Of a stream that had to be read whole.
    std::unique_ptr<FT_FaceRec, Calls<FT_Done_Face>> m_face;
    Buffer<CA_GlyphPoint> m_points;  // Of the last GlyphData(); FreeType's own are wider.
};

}  // namespace tessel
