/// @file
/// Fonts: loading, names, metrics and glyphs.
#pragma once

#include <tessel/font_engine.h>
#include <tessel/font_mgr.h>
#include <tessel/lock.h>

/// The character sets that ICA_Font::LoadFont() takes. Any other number counts as the default.
enum CA_FontCharset : int {
    CA_FontCharset_Ansi = 1,      ///< Western European.
    CA_FontCharset_Symbol = 2,    ///< Symbols.
    CA_FontCharset_Default = 3,   ///< No preference.
    CA_FontCharset_Gb2312 = 4,    ///< Simplified Chinese.
    CA_FontCharset_Big5 = 5,      ///< Traditional Chinese.
    CA_FontCharset_ShiftJis = 6,  ///< Japanese.
    CA_FontCharset_Hangul = 7,    ///< Korean.
    CA_FontCharset_Johab = 8,     ///< Korean, in the Johab code page.
};

/// A font. Metrics are in thousandths of an em, with y upwards.
///
/// A font is empty until it is loaded and after a load that fails; it then answers with 0, null or
/// an empty result. Any number of threads may ask one font at once, but none while it is being
/// loaded. The font's own lock is for callers: the library never takes it.
class TESSEL_API ICA_Font : public CCA_Object, public CCA_MutexObject {
public:
    virtual ~ICA_Font();
    /// The font engine's handle of the face.
    virtual void* GetFontFace() const = 0;
    /// Loads the font that a document names: the installed font of that name, else the standard
    /// PostScript font that the name stands for, else the nearest installed font.
    /// @param family The name, which may hold words for weight and slant: "Arial,BoldItalic".
    /// @param secondName Another name for the font, or null.
    /// @param charset A CA_FontCharset.
    /// @param weight From 100 to 900, where 400 is normal and 700 bold; 0 for no preference.
    /// @param italic Nonzero for italic.
    /// @return 0 when no font was found.
    virtual int LoadFont(const CA_WChar* family, const CA_WChar* secondName, int charset,
                         int weight, int italic) = 0;
    /// Loads the first face of a font file.
    /// @param reader The whole file, whatever the position.
    /// @param takeOwnership Nonzero to hand the reader over, which happens only on success.
    ///                      Otherwise the bytes are copied.
    /// @return 0 on failure.
    virtual int LoadFromStream(ICA_StreamReader* reader, int takeOwnership) = 0;
    /// Loads the first face of a font file, which may be uncompressed Embedded OpenType.
    /// @param data The file.
    /// @param size Its size in bytes.
    /// @param takeOwnership Nonzero to hand over a block from CA_AllocMemory(), which happens also
    ///                      on failure. Otherwise the bytes are copied, and never changed.
    /// @return 0 on failure.
    virtual int LoadFromData(unsigned char* data, int size, int takeOwnership) = 0;
    /// The PostScript name.
    virtual CCA_String GetPostscriptName() = 0;
    /// The family name.
    virtual CCA_String GetFamilyName() = 0;
    /// The full name in a language, such as 0x0409 for English or 0x0804 for Chinese.
    virtual CCA_WString GetFullName(unsigned short languageId) = 0;
    /// Nonzero when the face itself is bold.
    virtual int IsBold() const = 0;
    /// Nonzero when the face itself is italic.
    virtual int IsItalic() const = 0;
    /// The box around all glyphs. As y grows upwards, `top` holds the lower edge.
    virtual CCA_Rect GetBBox() = 0;
    /// The height above the baseline.
    virtual int GetAscent() const = 0;
    /// The depth below the baseline, as a negative number.
    virtual int GetDescent() const = 0;
    /// The horizontal advance.
    virtual int GetGlyphWidth(int glyph) const = 0;
    /// The vertical advance.
    virtual int GetGlyphHeight(int glyph) const = 0;
    /// The box around the glyph. As y grows upwards, `top` holds the lower edge.
    virtual CCA_Rect GetGlyphBBox(int glyph) = 0;
    /// The raw outline. It lasts only until the face's next glyph request, so it is of no use while
    /// other threads work with the same face.
    virtual _CA_GlyphData GetGlyphData(int glyph) = 0;
    /// The glyph of a character; 0 when it is missing.
    virtual unsigned int GlyphIndexFromCharCode(unsigned int code) const = 0;
    /// The character of a code. In the library's fonts the two are the same.
    virtual unsigned int UnicodeFromCharCode(unsigned int code) const = 0;
    /// The code of a character. In the library's fonts the two are the same.
    virtual unsigned int CharCodeFromUnicode(unsigned int unicode) const = 0;
    /// The outline that ICA_FontEngine::GetGlyphPath() describes, made once for each face.
    /// @return A path that belongs to the font manager, lasts as long and must not be changed; null
    ///         on failure.
    virtual CCA_Path* GetGlyphPath(unsigned int glyph, int weight, int italic) = 0;
};

/// A light handle on a face, which it shares with every font that loaded the same bytes. It needs
/// a live context, and must be destroyed before its face's manager.
class TESSEL_API CCA_Font : public ICA_Font {
public:
    /// An empty font. Faces that it loads from streams and data go to `manager`, or for null to the
    /// context's, where those loaded by name always go.
    explicit CCA_Font(CCA_FontMgr* manager = nullptr);
    /// A font with the face and the manager of `source`, and no signature.
    CCA_Font(const CCA_Font& source);
    CCA_Font& operator=(const CCA_Font&) = delete;
    ~CCA_Font() override;

    /// Takes the face of `source`. The manager and the signature stay.
    void Copy(const CCA_Font& source);

    void* GetFontFace() const override;
    int LoadFont(const CA_WChar* family, const CA_WChar* secondName, int charset, int weight,
                 int italic) override;
    int LoadFromStream(ICA_StreamReader* reader, int takeOwnership) override;
    int LoadFromData(unsigned char* data, int size, int takeOwnership) override;
    CCA_String GetPostscriptName() override;
    CCA_String GetFamilyName() override;
    CCA_WString GetFullName(unsigned short languageId) override;
    int IsBold() const override;
    int IsItalic() const override;
    CCA_Rect GetBBox() override;
    int GetAscent() const override;
    int GetDescent() const override;
    int GetGlyphWidth(int glyph) const override;
    int GetGlyphHeight(int glyph) const override;
    CCA_Rect GetGlyphBBox(int glyph) override;
    _CA_GlyphData GetGlyphData(int glyph) override;
    unsigned int GlyphIndexFromCharCode(unsigned int code) const override;
    unsigned int UnicodeFromCharCode(unsigned int code) const override;
    unsigned int CharCodeFromUnicode(unsigned int unicode) const override;
    CCA_Path* GetGlyphPath(unsigned int glyph, int weight, int italic) override;

    /// The style name, such as "Bold Italic".
    CCA_String GetStyleName();
    /// The encoding of the character map in use.
    CA_FontEncodingType GetEncoding();
    /// The mask that ICA_FontEngine::GetGlyphBitmap() describes, made once for each face. Matrices
    /// that round to the same 1024ths share a mask.
    /// @return A mask that belongs to the font manager, lasts as long and must not be changed; null
    ///         for a blank glyph and on failure, and `origin` is then unchanged.
    CCA_Dib* GetGlyphBitmap(unsigned int glyph, const CCA_Matrix* matrix, CA_GlyphBitmapType type,
                            int weight, int italic, CCA_Point& origin);

    /// The shared face; null for an empty font.
    CCA_FaceCache* GetFontFaceCache() const { return m_face; }
    /// The manager's key for the stream or data loaded last, or the name of the standard font
    /// loaded last. Loading an installed font leaves it as it was.
    const CCA_String& GetEmbedFontSignature() const { return m_signature; }

protected:
    /// Leaves the font empty.
    void ReleaseFace();
    /// The manager for faces from streams and data.
    CCA_FontMgr* GetFontMgr() const { return m_manager; }

private:
    CCA_FaceCache* m_face = nullptr;
    CCA_FontMgr* m_manager;
    CCA_String m_signature;
};
