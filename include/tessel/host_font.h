/// @file
/// Fonts that are backed by font files of the host application.
#pragma once

#include <memory>

#include <tessel/font.h>

/// The host's own store of fonts, which the host implements. It is called on the thread that uses
/// the font, with no lock held.
class TESSEL_API IWMFontMgr {
public:
    /// Looks for the host's font of a family.
    /// @param family The name that the font is being loaded by.
    /// @param fontKey Receives the host's own name for the font, which MapCharCode() gets back.
    /// @param filePath Receives the path of the font file.
    /// @return False when there is none.
    virtual bool FindFontFile(const CCA_WString& family, CCA_String* fontKey,
                              CCA_String* filePath) = 0;
    /// Finds a character in the host's font.
    /// @param fontKey The name that FindFontFile() gave.
    /// @param code The character. A change to it holds when the font's own face is asked instead.
    /// @param codeInFile Receives the character's code in the font file.
    /// @return False to leave the character to the font's own face.
    virtual bool MapCharCode(const CCA_String* fontKey, unsigned int* code,
                             unsigned int* codeInFile) = 0;

protected:
    ~IWMFontMgr() = default;
};

/// A font with two faces: its own, loaded by name, and a second from a file of the host's.
///
/// A glyph with bit 30 set belongs to the second. Names, styles and the metrics of the whole font
/// describe only its own face.
class TESSEL_API CCA_WMFont : public CCA_Font {
public:
    /// An empty font. `host` must outlive it, and `manager` is as for CCA_Font.
    explicit CCA_WMFont(IWMFontMgr* host, CCA_FontMgr* manager = nullptr);
    /// A font with the host and both faces of `source`.
    CCA_WMFont(const CCA_WMFont& source);

    /// Loads its own face by name, and the host's file for `family`. When the host has no file that
    /// can be opened, the second face stays as it was.
    /// @return 0 when neither was loaded.
    int LoadFont(const CA_WChar* family, const CA_WChar* secondName, int charset, int weight,
                 int italic) override;
    int GetGlyphWidth(int glyph) const override;
    int GetGlyphHeight(int glyph) const override;
    CCA_Rect GetGlyphBBox(int glyph) override;
    _CA_GlyphData GetGlyphData(int glyph) override;
    /// Asks the host first, and prints a line to standard error for each character that it maps.
    unsigned int GlyphIndexFromCharCode(unsigned int code) const override;
    CCA_Path* GetGlyphPath(unsigned int glyph, int weight, int italic) override;

    /// CCA_Font::GetGlyphBitmap() for the glyphs of both faces. It is not virtual: through a
    /// CCA_Font, only the font's own face is reached.
    CCA_Dib* GetGlyphBitmap(unsigned int glyph, const CCA_Matrix* matrix, CA_GlyphBitmapType type,
                            int weight, int italic, CCA_Point& origin);

private:
    friend class CCA_WMFontForEmbed;

    struct HostFile;

    HostFile AskHost(const CA_WChar* family) const;
    bool LoadSecondFont(const HostFile& file, CCA_FontMgr* manager, bool ownLoaded);

    std::unique_ptr<CCA_Font> m_second;
    IWMFontMgr* m_host;
    CCA_String m_fontKey;
};

/// A host-backed font that loads only the host's file.
class TESSEL_API CCA_WMFontForEmbed : public CCA_WMFont {
public:
    /// An empty font.
    /// @param host The host, which must outlive the font.
    /// @param secondManager The manager for the faces of the host's files; null for the context's.
    /// @param manager As for CCA_Font.
    CCA_WMFontForEmbed(IWMFontMgr* host, CCA_FontMgr* secondManager,
                       CCA_FontMgr* manager = nullptr);

    /// Loads the host's file for `family` and leaves the font's own face alone. The other
    /// arguments are not used.
    int LoadFont(const CA_WChar* family, const CA_WChar* secondName, int charset, int weight,
                 int italic) override;

private:
    CCA_FontMgr* m_secondManager;
};
