// Loading a font by the name that a document gives it.

#include <tessel/context.h>
#include <tessel/font.h>

#include "font/standard_fonts.h"
#include "font/win_font_mapper.h"
#include "platform/ascii.h"

namespace tessel {
namespace {

struct WeightWord {
    std::u16string_view word;
    int weight;
};

// Divides the two tables: words up to this weight count only when less than bold is asked for,
// while heavier words count in any case.
constexpr int kBoldWeight = 700;

// The first word that a name holds decides, so "light" also stands for "demilight" and "semilight".
constexpr WeightWord kWordsUpToBold[] = {
    {u"thin", 100},   {u"extralight", 200}, {u"ultralight", 200}, {u"light", 300},
    {u"medium", 500}, {u"demibold", 600},   {u"semibold", 600},   {u"bold", kBoldWeight}};
constexpr WeightWord kWordsAboveBold[] = {
    {u"extrabold", 800}, {u"ultrabold", 800}, {u"black", 900}, {u"heavy", 900}};

struct VendorCode {
    std::u16string_view code;
    const CA_WChar* family;
};

constexpr VendorCode kVendorCodes[] = {
#include "font/vendor_codes.inc"
};

int WeightFromWords(std::u16string_view name, std::span<const WeightWord> words, int otherwise) {
    for (const auto& [word, weight] : words) {
        if (platform::ContainsNoCase(name, word))
            return weight;
    }
    return otherwise;
}

// Asked for 400, a name with "ExtraBold" first gets 700 through "bold" and then 800 from the
// second table. Asked for 700, a name with "Light" stays at 700, because the first table is
// skipped.
int WeightOf(std::u16string_view name, int asked) {
    const int weight = asked < kBoldWeight ? WeightFromWords(name, kWordsUpToBold, asked) : asked;
    return WeightFromWords(name, kWordsAboveBold, weight);
}

int SlantOf(std::u16string_view name, int asked) {
    using platform::ContainsNoCase;
    // A slant that was asked for is returned unchanged; otherwise the words in the name give 1 or
    // 0.
    return asked ? asked : ContainsNoCase(name, u"italic") || ContainsNoCase(name, u"oblique");
}

// The whole name must equal a code, apart from case. The result is either the caller's pointer or
// one from the static table, so nobody frees it, and it lives no longer than name in the first
// case.
const CA_WChar* WithoutVendorCode(const CA_WChar* name) {
    const std::u16string_view text = name;
    for (const auto& [code, family] : kVendorCodes) {
        if (platform::EqualNoCase(text, code))
            return family;
    }
    return name;
}

// Whether one of the names is installed exactly as it is written.
bool IsInstalled(ICA_FontMapper* mapper, const CA_WChar* family, const CA_WChar* secondName) {
    // A null mapper, or one of another class, fails the cast and counts as not having the font.
    auto* ours = dynamic_cast<Win_FontMapper*>(mapper);
    if (!ours)
        return false;
    const CCA_WString match = ours->GetNameMatcher().MatchEither(family, secondName);
    return !match.IsEmpty() && (match == family || match == secondName);
}

}  // namespace
}  // namespace tessel

int CCA_Font::LoadFont(const CA_WChar* family, const CA_WChar* secondName, int charset, int weight,
                       int italic) {
    // The old face goes first, so a failed load leaves the font without one.
    ReleaseFace();
    if (!family)
        return 0;
    CCA_FontMgr* manager = CCA_Context::Get()->GetFontMgr();
    ICA_FontMapper* mapper = CCA_Context::Get()->GetFontMapper();
    const CA_WChar* name = tessel::WithoutVendorCode(family);

    const auto standard = tessel::FindStandardFont(name);
    // A font installed under exactly this name takes precedence over the standard font.
    if (standard && manager && !tessel::IsInstalled(mapper, name, secondName)) {
        const CCA_String signature = tessel::StandardFontName(*standard);
        m_face = signature.IsEmpty() ? nullptr : tessel::OpenStandardFont(*manager, *standard);
        if (m_face)
            m_signature = signature;
    }
    // Reached for names that are not standard, for installed fonts and when the standard font
    // could not be opened.
    if (!m_face && mapper) {
        // Weight and slant are read from the name as the document gave it, since the family that
        // replaces a vendor code may lack those words.
        m_face = mapper->MapFont(name, secondName, charset, tessel::WeightOf(family, weight),
                                 tessel::SlantOf(family, italic));
    }
    return m_face != nullptr;
}
