/// @file
/// The link from family names to the fonts that are installed.
#pragma once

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
