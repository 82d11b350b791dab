/// @file
/// The interface between the font classes and the rasteriser.
#pragma once

#include <tessel/geometry.h>
#include <tessel/string.h>

class CCA_Dib;
class CCA_Matrix;
class CCA_Path;
class ICA_StreamReader;

/// The encoding of a face's active character map.
enum CA_FontEncodingType : int {
    CA_FontEncodingType_None = 0,           ///< No character map, or one of another encoding.
    CA_FontEncodingType_Unicode = 1,        ///< Unicode.
    CA_FontEncodingType_AdobeStandard = 2,  ///< Adobe standard.
    CA_FontEncodingType_AdobeExpert = 3,    ///< Adobe expert.
    CA_FontEncodingType_AdobeLatin1 = 4,    ///< Adobe Latin-1.
    CA_FontEncodingType_OldLatin2 = 5,      ///< Old Latin-2.
    CA_FontEncodingType_AppleRoman = 6,     ///< Apple Roman.
    CA_FontEncodingType_AdobeCustom = 7,    ///< A PostScript font's own encoding.
    CA_FontEncodingType_MsSymbol = 8,       ///< Microsoft symbol.
    CA_FontEncodingType_Prc = 9,            ///< GB 2312 and its extensions.
    CA_FontEncodingType_Big5 = 10,          ///< Big5.
    CA_FontEncodingType_ShiftJis = 11,      ///< Shift JIS.
    CA_FontEncodingType_Johab = 12,         ///< Johab.
    CA_FontEncodingType_Wansung = 13,       ///< Wansung.
};

/// The kinds of glyph bitmap.
enum CA_GlyphBitmapType : int {
    CA_GlyphBitmapType_Mono = 0,  ///< A 1-bit mask.
    CA_GlyphBitmapType_Gray = 1,  ///< An 8-bit coverage mask.
};

/// A point of a raw outline, in font units.
struct CA_GlyphPoint {
    int x;  ///< Grows to the right.
    int y;  ///< Grows upwards.
};

/// A glyph's raw outline, with FreeType's tags and flags. The arrays belong to the face and last
/// only until the next request for a glyph of that face, from whichever font or thread.
struct _CA_GlyphData {
    short contourCount;     ///< The number of contours.
    short pointCount;       ///< The number of points.
    CA_GlyphPoint* points;  ///< The points of all contours.
    char* tags;             ///< One for each point; bit 0 is set for a point on the curve.
    short* contourEnds;     ///< The index of each contour's last point.
    int flags;              ///< The outline's flags.
};

/// Opens font faces and answers questions about them. It caches nothing. Callers may implement it.
///
/// A face is an opaque handle. Metrics are in thousandths of an em with y upwards, or unscaled for
/// a face that has no em. A failure gives 0, null or an empty result.
///
/// Different faces may be opened, used and released at the same time, even when they share a
/// reader. Calls for one face must not overlap, except those that only read what was learnt when
/// it was opened: the family and style names, the style flags, the face's metrics and its encoding.
class TESSEL_API ICA_FontEngine {
public:
    /// Makes the engine that stands on FreeType.
    /// @return An engine that the caller deletes after all its faces; null when memory runs out.
    static ICA_FontEngine* CreateFreetypeEngine();

    virtual ~ICA_FontEngine();
    /// Opens face `faceIndex` of a font file in memory, which must outlive the face.
    virtual void* NewFaceFromData(const unsigned char* data, int size, int faceIndex) = 0;
    /// Opens face `faceIndex` of the font file in `reader`, which must outlive the face.
    virtual void* NewFaceFromStream(ICA_StreamReader* reader, int faceIndex) = 0;
    /// The PostScript name.
    virtual CCA_String GetPostscriptName(void* face) = 0;
    /// The family name.
    virtual CCA_String GetFamilyName(void* face) = 0;
    /// The first full name in the name table with that language id, such as 0x0409, read as UTF-16.
    virtual CCA_WString GetFullName(void* face, unsigned short languageId) = 0;
    /// The style name, such as "Bold Italic".
    virtual CCA_String GetStyleName(void* face) = 0;
    /// 2 for a bold face, otherwise 0.
    virtual int IsBold(void* face) = 0;
    /// 1 for an italic face, otherwise 0.
    virtual int IsItalic(void* face) = 0;
    /// The box around all glyphs. As y grows upwards, `top` holds the lower edge.
    virtual CCA_Rect GetBBox(void* face) = 0;
    /// The height above the baseline.
    virtual int GetAscent(void* face) = 0;
    /// The depth below the baseline, as a negative number.
    virtual int GetDescent(void* face) = 0;
    /// The encoding of the character map in use, which is Unicode whenever the face has one.
    virtual CA_FontEncodingType GetEncoding(void* face) = 0;
    /// The glyph of a character; 0 when it is missing. For a symbol face `code` is looked up from
    /// 0xF000, and for a face in a CJK code page it is converted from Unicode.
    virtual unsigned int GlyphIndexFromCharCode(void* face, unsigned int code) = 0;
    /// The horizontal advance.
    virtual int GetGlyphWidth(void* face, int glyph) = 0;
    /// The vertical advance.
    virtual int GetGlyphHeight(void* face, int glyph) = 0;
    /// The box around the glyph. As y grows upwards, `top` holds the lower edge.
    virtual CCA_Rect GetGlyphBBox(void* face, int glyph) = 0;
    /// The raw outline.
    virtual _CA_GlyphData GetGlyphData(void* face, int glyph) = 0;
    /// Makes the outline in ems, with y downwards.
    /// @param face The face.
    /// @param glyph The glyph's index.
    /// @param weight Above 400 thickens, and below 400 thins, a face that is not bold; 0 does
    ///               neither.
    /// @param italic Nonzero slants a face that is not italic.
    /// @return A path that the caller deletes, without points for a blank glyph.
    virtual CCA_Path* GetGlyphPath(void* face, unsigned int glyph, int weight, int italic) = 0;
    /// Renders a glyph.
    /// @param face The face.
    /// @param glyph The glyph's index.
    /// @param matrix From ems to pixels, with y downwards. Its translation is not used.
    /// @param type The kind of mask.
    /// @param weight As for GetGlyphPath(), but it adds as many pixels at every size.
    /// @param italic As for GetGlyphPath().
    /// @param origin Receives the mask's top-left corner, seen from the pen with y upwards.
    /// @return A mask that the caller deletes. Null, with `origin` unchanged, also for a blank
    ///         glyph and for one that covers more than both 64 square ems and 4 megapixels.
    virtual CCA_Dib* GetGlyphBitmap(void* face, unsigned int glyph, const CCA_Matrix* matrix,
                                    CA_GlyphBitmapType type, int weight, int italic,
                                    CCA_Point& origin) = 0;
    /// Closes a face.
    virtual void ReleaseFace(void* face) = 0;
};
