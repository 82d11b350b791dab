/*
 * Adds to an ordinary font a second one, read from a file that the host names for the family.
 * GlyphIndexFromCharCode() tries the second font first and marks its glyphs with a bit. The glyph
 * getters use that bit to choose the font and strip it before passing the index on. Callers must
 * therefore hand glyph indices back unchanged.
 */
#include <cstdio>

#include <tessel/host_font.h>

#include "font/hand_over.h"

namespace {

// Bit 30 leaves a marked index positive as an int: glyph 5 of the second font is 0x40000005.
constexpr int kSecondFontBit = 0x40000000;

bool InSecondFont(std::integral auto glyph) {
    return (glyph & kSecondFontBit) != 0;
}

template <std::integral Glyph>
Glyph IndexOf(Glyph glyph) {
    return glyph & ~Glyph{kSecondFontBit};
}

}  // namespace

// The host's answer for one family. The key later identifies the font to MapCharCode(), and the
// path is used only when `found` is set.
struct CCA_WMFont::HostFile {
    CCA_String fontKey;
    CCA_String path;
    bool found = false;
};

CCA_WMFont::CCA_WMFont(IWMFontMgr* host, CCA_FontMgr* manager) : CCA_Font(manager), m_host(host) {}

CCA_WMFont::CCA_WMFont(const CCA_WMFont& source)
    : CCA_Font(source),
      m_second(source.m_second ? tessel::MakeUnique<CCA_Font>(*source.m_second) : nullptr),
      m_host(source.m_host),
      m_fontKey(source.m_fontKey) {}

int CCA_WMFont::LoadFont(const CA_WChar* family, const CA_WChar* secondName, int charset,
                         int weight, int italic) {
    ReleaseFace();
    const HostFile file = AskHost(family);
    const bool ownLoaded = CCA_Font::LoadFont(family, secondName, charset, weight, italic);
    return LoadSecondFont(file, GetFontMgr(), ownLoaded);
}

CCA_WMFont::HostFile CCA_WMFont::AskHost(const CA_WChar* family) const {
    HostFile file;
    file.found = m_host && m_host->FindFontFile(family, &file.fontKey, &file.path);
    return file;
}

// Tells whether either face was loaded.
bool CCA_WMFont::LoadSecondFont(const HostFile& file, CCA_FontMgr* manager, bool ownLoaded) {
    tessel::ReaderPtr reader(file.found ? ICA_StreamReader::CreateFileStreamReader(file.path)
                                        : nullptr);
    // Without a file the result rests on the font's own face alone, and m_fontKey stays as it was.
    if (!reader)
        return ownLoaded;
    if (!m_second)
        m_second = tessel::MakeUnique<CCA_Font>(manager);
    // The reader is used up whether or not this succeeds.
    const bool secondLoaded = m_second && tessel::LoadFromReader(*m_second, std::move(reader));
    if (!ownLoaded && !secondLoaded)
        return false;
    m_fontKey = file.fontKey;
    return true;
}

unsigned int CCA_WMFont::GlyphIndexFromCharCode(unsigned int code) const {
    unsigned int codeInFile = 0;
    // The host needs no check: a second font is made only after the host has found a file, and a
    // copy takes over both.
    if (m_second && m_host->MapCharCode(&m_fontKey, &code, &codeInFile)) {
        const unsigned int glyph = m_second->GlyphIndexFromCharCode(codeInFile);
        std::fprintf(stderr, "glyphindex=%d\n", static_cast<int>(glyph));
        // Glyph 0 means that the second font lacks the character, so the font's own face is asked
        // instead.
        if (glyph != 0)
            return glyph | kSecondFontBit;
    }
    return CCA_Font::GlyphIndexFromCharCode(code);
}

int CCA_WMFont::GetGlyphWidth(int glyph) const {
    if (!InSecondFont(glyph))
        return CCA_Font::GetGlyphWidth(glyph);
    return m_second ? m_second->GetGlyphWidth(IndexOf(glyph)) : 0;
}

int CCA_WMFont::GetGlyphHeight(int glyph) const {
    if (!InSecondFont(glyph))
        return CCA_Font::GetGlyphHeight(glyph);
    return m_second ? m_second->GetGlyphHeight(IndexOf(glyph)) : 0;
}

CCA_Rect CCA_WMFont::GetGlyphBBox(int glyph) {
    if (!InSecondFont(glyph))
        return CCA_Font::GetGlyphBBox(glyph);
    return m_second ? m_second->GetGlyphBBox(IndexOf(glyph)) : CCA_Rect{};
}

_CA_GlyphData CCA_WMFont::GetGlyphData(int glyph) {
    if (!InSecondFont(glyph))
        return CCA_Font::GetGlyphData(glyph);
    return m_second ? m_second->GetGlyphData(IndexOf(glyph)) : _CA_GlyphData{};
}

CCA_Path* CCA_WMFont::GetGlyphPath(unsigned int glyph, int weight, int italic) {
    if (!InSecondFont(glyph))
        return CCA_Font::GetGlyphPath(glyph, weight, italic);
    return m_second ? m_second->GetGlyphPath(IndexOf(glyph), weight, italic) : nullptr;
}

CCA_Dib* CCA_WMFont::GetGlyphBitmap(unsigned int glyph, const CCA_Matrix* matrix,
                                    CA_GlyphBitmapType type, int weight, int italic,
                                    CCA_Point& origin) {
    CCA_Font* font = InSecondFont(glyph) ? m_second.get() : this;
    return font ? font->GetGlyphBitmap(IndexOf(glyph), matrix, type, weight, italic, origin)
                : nullptr;
}

CCA_WMFontForEmbed::CCA_WMFontForEmbed(IWMFontMgr* host, CCA_FontMgr* secondManager,
                                       CCA_FontMgr* manager)
    : CCA_WMFont(host, manager), m_secondManager(secondManager) {}

// Only the second font is loaded, with its own manager, and the result tells of that font alone.
// The charset, weight and italic arguments have no effect.
int CCA_WMFontForEmbed::LoadFont(const CA_WChar* family, const CA_WChar*, int, int, int) {
    return LoadSecondFont(AskHost(family), m_secondManager, false);
}
