/*
 * Recognises the names by which documents ask for a standard font and opens the embedded font
 * behind them as a face of the font manager.
 */
#include "font/standard_fonts.h"

#include "font/hand_over.h"
#include "platform/ascii.h"

namespace tessel {
namespace {

// In the order of EmbeddedFont.
constexpr const char* kNames[] = {
    "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Times-Roman", "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
    "Symbol",      "ZapfDingbats"};

struct Alias {
    std::u16string_view name;
    EmbeddedFont font;
};

constexpr Alias kAliases[] = {
#include "font/standard_aliases.inc"
};

bool IsWhiteSpace(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// White space is skipped in the name but not in the alias, so aliases must be written without it.
// "Cour ier" spells "Courier"; "Cour" leaves "ier" over and fails.
bool Spells(std::u16string_view name, std::u16string_view alias) {
    for (const char16_t c : name) {
        if (IsWhiteSpace(c))
            continue;
        if (alias.empty() || !platform::SameLetter(c, alias.front()))
            return false;
        alias.remove_prefix(1);
    }
    return alias.empty();
}

}  // namespace

std::optional<EmbeddedFont> FindStandardFont(std::u16string_view name) {
    for (const Alias& alias : kAliases) {
        if (Spells(name, alias.name))
            return alias.font;
    }
    return std::nullopt;
}

const char* StandardFontName(EmbeddedFont font) {
    return kNames[font];
}

CCA_FaceCache* OpenStandardFont(CCA_FontMgr& manager, EmbeddedFont font) {
    CCA_String key;
    // The key is the name and the data size in hexadecimal, for example "Courier1a2b" for 0x1a2b
    // bytes.
    key.Format("%s%x", StandardFontName(font), SizeOf(font));
    return FindOrOpenFace(manager, key, 0, [font] { return OpenEmbeddedFont(font); });
}

}  // namespace tessel
