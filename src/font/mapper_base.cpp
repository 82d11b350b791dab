/*
 * Makes a mapper's default and built-in fonts on first demand and keeps them for later calls. Each
 * getter tests its flag without the lock, then again under m_lock, as another thread may have made
 * the font meanwhile.
 */
#include "font/mapper_base.h"

#include <cstdio>

#include "font/embedded_fonts.h"
#include "font/hand_over.h"

ICA_FontMapper::~ICA_FontMapper() = default;

ICA_Font* ICA_FontMapper::Try(unsigned int) {
    return nullptr;
}

namespace tessel {
namespace {

// Unlike MakeFont(), it gives an empty font when the load fails.
std::unique_ptr<CCA_Font> MakeBuiltinFont() {
    ReaderPtr reader = OpenEmbeddedFont(kBuiltinFont);
    auto font = reader ? MakeUnique<CCA_Font>() : nullptr;
    if (font && !LoadFromReader(*font, std::move(reader)))
        std::fputs("Builtin Load failed\n", stderr);
    return font;
}

}  // namespace

std::unique_ptr<CCA_Font> MakeFont(ReaderPtr reader) {
    auto font = reader ? MakeUnique<CCA_Font>() : nullptr;
    // A font that fails to load is destroyed here, and its reader with it.
    if (!font || !LoadFromReader(*font, std::move(reader)))
        return nullptr;
    return font;
}

}  // namespace tessel

using tessel::MakeFont;

CCA_FontMapper_BaseImpl::CCA_FontMapper_BaseImpl() = default;
CCA_FontMapper_BaseImpl::~CCA_FontMapper_BaseImpl() = default;

ICA_Font* CCA_FontMapper_BaseImpl::GetDefaultFont() {
    if (m_defaultFontTried)
        return m_defaultFont.get();
    CCA_MutexLock lock(&m_lock);
    if (!m_defaultFontTried) {
        m_defaultFont = MakeFont(tessel::ReaderPtr(GetDefaultFontData()));
        // Set after the pointer, which callers return as soon as they see the flag. A failure is
        // final, and null is returned from then on.
        m_defaultFontTried = true;
    }
    return m_defaultFont.get();
}

ICA_Font* CCA_FontMapper_BaseImpl::GetBuiltinFont() {
    if (m_builtinFontMade)
        return m_builtinFont.get();
    CCA_MutexLock lock(&m_lock);
    if (!m_builtinFontMade) {
        m_builtinFont = tessel::MakeBuiltinFont();
        // Unlike the default font, a null result is tried again on the next call. An empty font
        // counts as made.
        m_builtinFontMade = m_builtinFont != nullptr;
    }
    return m_builtinFont.get();
}
