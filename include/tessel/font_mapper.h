/// @file
/// The link from family names to the fonts that are installed.
#pragma once

#include <atomic>
#include <memory>

#include <tessel/font.h>

/// Finds fonts on the system. Any thread may use it. Callers may implement it.
///
/// The fonts that it returns are its own, shared by all callers, and go with it. Those of the
/// default mapper are CCA_Font objects with faces in the context's font manager, which must outlive
/// it.
class TESSEL_API ICA_FontMapper {
public:
    /// Makes the mapper for the fonts that are installed now. It lists them, but reads none.
    /// @return A mapper that the caller deletes.
    static ICA_FontMapper* CreateDefaultFontMapper();

    virtual ~ICA_FontMapper();
    /// The installed face that comes closest, for the arguments of ICA_Font::LoadFont().
    /// @return A face of the context's font manager with a reference for the caller; null when
    ///         there is none.
    virtual CCA_FaceCache* MapFont(const CA_WChar* family, const CA_WChar* secondName, int charset,
                                   int weight, int italic) = 0;
    /// The system's default font; null when the first attempt to load it has failed.
    virtual ICA_Font* GetDefaultFont() = 0;
    /// The font that is built into the library; null or empty when memory ran out.
    virtual ICA_Font* GetBuiltinFont() = 0;
    /// A font that has a glyph for the character `code`; null when none is found, for the private
    /// use area from U+E000 to U+F8FF, and unless it is overridden.
    virtual ICA_Font* Try(unsigned int code);
};

/// A mapper's default font and built-in font, made once each on first use. A mapper for a system
/// derives from it and supplies MapFont() and GetDefaultFontData(). Any thread may use it.
class TESSEL_API CCA_FontMapper_BaseImpl : public ICA_FontMapper {
public:
    CCA_FontMapper_BaseImpl();
    CCA_FontMapper_BaseImpl(const CCA_FontMapper_BaseImpl&) = delete;
    CCA_FontMapper_BaseImpl& operator=(const CCA_FontMapper_BaseImpl&) = delete;
    /// Deletes both fonts, which must be gone before the context's font manager and engine.
    ~CCA_FontMapper_BaseImpl() override;

    /// The font over GetDefaultFontData(), which is asked only once: null for good when that gives
    /// nothing or the font does not load.
    ICA_Font* GetDefaultFont() override;
    /// The font that is built into the library; null when memory ran out, and the next call tries
    /// again. An empty font, for good, when its load failed.
    ICA_Font* GetBuiltinFont() override;

    /// The whole file of the system's default font.
    /// @return A reader that the caller deletes, or null. GetDefaultFont() calls it at most once,
    ///         holding m_lock, so it must not wait for another thread that takes that lock.
    virtual ICA_StreamReader* GetDefaultFontData() = 0;

protected:
    /// Guards the making of both fonts. A derived mapper may guard its own state with it, but must
    /// not hold it while it waits for another thread that takes it.
    CCA_MutexObject m_lock;

private:
    // A font is read without the lock once its flag is set.
    std::unique_ptr<CCA_Font> m_defaultFont;
    std::atomic<bool> m_defaultFontTried = false;
    std::unique_ptr<CCA_Font> m_builtinFont;
    std::atomic<bool> m_builtinFontMade = false;
};
