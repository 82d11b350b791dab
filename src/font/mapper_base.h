// The part of a font mapper that does not depend on the system.
#pragma once

#include <atomic>
#include <memory>

#include <tessel/font.h>
#include <tessel/font_mapper.h>

namespace tessel {

// Makes the default font and the built-in font on first use.
class CCA_FontMapper_BaseImpl : public ICA_FontMapper {
public:
    ICA_Font* GetDefaultFont() override;
    ICA_Font* GetBuiltinFont() override;

    // The default font's file in a reader that the caller deletes, or null. It is called at most
    // once by GetDefaultFont(), with the lock held.
    virtual ICA_StreamReader* GetDefaultFontData() = 0;

protected:
    CCA_MutexObject m_lock;

private:
    // A font is read without the lock once its flag is set.
    std::unique_ptr<CCA_Font> m_defaultFont;
    std::atomic<bool> m_defaultFontTried = false;
    std::unique_ptr<CCA_Font> m_builtinFont;
    std::atomic<bool> m_builtinFontMade = false;
};

// A font over the reader's bytes; null without a reader and when the load fails.
std::unique_ptr<CCA_Font> MakeFont(std::unique_ptr<ICA_StreamReader> reader);

}  // namespace tessel
